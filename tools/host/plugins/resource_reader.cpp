/*
 * Serves files to the engine through a static table of open, size, read and close, all working on
 * the single handle kept in the object. open checks the name, builds the path and records handle
 * and size together; read then moves on through that handle. close_file resets both, and is shared
 * by open, close and the destructor, so a handle is closed before it is replaced or lost.
 */
#include "plugins/resource_reader.h"

#include <new>

#include "files/files.h"
#include "plugins/text_layout.h"

namespace host {

namespace {

// A name that stays below the reader's folder.
bool stays_inside(const std::string &name) {
    // The loop below splits at '/' only, so a backslash, a separator on Windows, has to be refused
    // here.
    if (name.empty() || name[0] == '/' || name.find('\\') != std::string::npos ||
        !is_valid_utf8(reinterpret_cast<const uint8_t *>(name.data()), name.size())) {
        return false;
    }
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) {
            end = name.size();
        }
        // Whole components are compared: "a/../b" is refused at its second one, while "a..b"
        // passes. After a trailing '/' start equals the size, which compare still accepts as an
        // empty component.
        if (name.compare(start, end - start, "..") == 0) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

}  // namespace

struct ResourceReader::Ops {
    static rt_status open(PluginHead *record, uint32_t length, const char *name, uint32_t mode) {
        ResourceReader *self = owner_of<ResourceReader>(record);
        if (self == nullptr || name == nullptr || length == 0) {
            return STATUS_BAD_ARGUMENT;
        }
        if (mode != 1) {
            return STATUS_UNSUPPORTED;
        }
        // The refusals above leave an earlier file open; from here on a failed open leaves none.
        self->close_file();
        try {
            const std::string given(name, length);
            // The path is handed on as a C string, which would end at an inner zero byte and so
            // name a different file from the one checked.
            if (given.find('\0') != std::string::npos) {
                return STATUS_BAD_ARGUMENT;
            }
            if (!self->folder_.empty() && !stays_inside(given)) {
                return STATUS_BAD_ARGUMENT;
            }
            self->path_ = self->folder_.empty() ? given : self->folder_ + "/" + given;
        } catch (const std::bad_alloc &) {
            return STATUS_NO_MEMORY;
        }
        const files::FileHandle file = files::open_read(self->path_.c_str());
        if (file == files::kInvalidHandle) {
            return STATUS_NOT_FOUND;
        }
        uint64_t size = 0;
        if (!files::file_size(file, &size)) {
            size = 0;
        }
        // Handle and size are stored only now, so is_open stays false on each failure path.
        self->file_ = file;
        self->size_ = size <= UINT32_MAX ? static_cast<uint32_t>(size) : 0;
        return STATUS_OK;
    }

    static uint32_t size(PluginHead *record) {
        ResourceReader *self = owner_of<ResourceReader>(record);
        return self != nullptr && self->is_open() ? self->size_ : 0;
    }

    static uint32_t read(PluginHead *record, uint32_t n, void *buffer) {
        ResourceReader *self = owner_of<ResourceReader>(record);
        if (self == nullptr || !self->is_open() || buffer == nullptr) {
            return 0;
        }
        // Starting from 0 makes a read that sets no count answer 0.
        uint32_t done = 0;
        files::read(self->file_, buffer, n, &done);
        return done;
    }

    static rt_status close(PluginHead *record) {
        ResourceReader *self = owner_of<ResourceReader>(record);
        if (self == nullptr) {
            return STATUS_BAD_ARGUMENT;
        }
        self->close_file();
        return STATUS_OK;
    }

    static const PluginFn *table() {
        static const OpTable<READER_SLOT_COUNT> ops = [] {
            OpTable<READER_SLOT_COUNT> t{};
            rt::plugin_set<rt::op::ReaderOpen>(t.data(), open);
            rt::plugin_set<rt::op::ReaderClose>(t.data(), close);
            rt::plugin_set<rt::op::ReaderRead>(t.data(), read);
            rt::plugin_set<rt::op::ReaderSize>(t.data(), size);
            return t;
        }();
        return ops.data();
    }
};

ResourceReader::ResourceReader(std::string folder)
    : record_(this, Ops::table()), folder_(std::move(folder)), file_(files::kInvalidHandle) {
    // "dir/" and "dir" name the same folder.
    while (folder_.size() > 1 && folder_.back() == '/') {
        // A lone "/" is kept: stripped to nothing it would mean no folder, and open would then
        // skip stays_inside.
        folder_.pop_back();
    }
}

ResourceReader::~ResourceReader() {
    close_file();
}

bool ResourceReader::is_open() const {
    return file_ != files::kInvalidHandle;
}

void ResourceReader::close_file() {
    // This also runs with no file open, so files::close must accept kInvalidHandle.
    files::close(file_);
    file_ = files::kInvalidHandle;
    size_ = 0;
}

}  // namespace host
