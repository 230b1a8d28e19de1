/*
 * Serves files from memory behind the reader's slots, so loading code can be run and made to fail
 * without real files. The constructor offers the four static functions; each finds its double
 * again from the plugin head and journals the call before deciding its answer. A successful open
 * selects the file that read and size then work on, until close or the next successful open.
 */
#include "support/reader_double.h"

#include <algorithm>

namespace testkit {

MemoryReader::MemoryReader(Journal &journal) : PluginDouble(journal) {
    offer<rt::op::ReaderOpen>(&MemoryReader::open);
    offer<rt::op::ReaderClose>(&MemoryReader::close);
    offer<rt::op::ReaderRead>(&MemoryReader::read);
    offer<rt::op::ReaderSize>(&MemoryReader::size);
}

rt_status MemoryReader::open(PluginHead *reader, uint32_t name_length, const char *name, uint32_t mode) {
    auto &self = PluginDouble::self<MemoryReader>(reader);
    self.journal->add("ResourceReader.open", {name_length, mode});
    // Recorded before the outcome is known, so refused and missing names are listed too.
    self.opened.emplace_back(name, name_length);
    if (self.open_answer != STATUS_OK) {
        return self.open_answer;
    }
    auto file = self.files.find(self.opened.back());
    if (file == self.files.end()) {
        return STATUS_NOT_FOUND;
    }
    self.current_ = &file->second;
    ++self.open_count;
    return STATUS_OK;
}

rt_status MemoryReader::close(PluginHead *reader) {
    auto &self = PluginDouble::self<MemoryReader>(reader);
    self.journal->add("ResourceReader.close", {});
    self.current_ = nullptr;
    --self.open_count;
    return STATUS_OK;
}

uint32_t MemoryReader::read(PluginHead *reader, uint32_t n, void *buffer) {
    auto &self = PluginDouble::self<MemoryReader>(reader);
    self.journal->add("ResourceReader.read", {n});
    if (self.current_ == nullptr) {
        return 0;
    }
    // Clamped at zero because the subtraction is unsigned: with short_by 4, n = 10 asks for 6
    // bytes and n = 3 for none.
    const size_t wanted = n > self.short_by ? n - self.short_by : 0;
    const size_t count = std::min(wanted, self.current_->size());
    // No position is kept: every read starts at the file's first byte.
    std::copy_n(self.current_->begin(), count, static_cast<uint8_t *>(buffer));
    return static_cast<uint32_t>(count);
}

uint32_t MemoryReader::size(PluginHead *reader) {
    auto &self = PluginDouble::self<MemoryReader>(reader);
    self.journal->add("ResourceReader.size", {});
    if (self.size_answer) {
        return *self.size_answer;
    }
    return self.current_ != nullptr ? static_cast<uint32_t>(self.current_->size()) : 0;
}

}  // namespace testkit
