#include "engine/engine_images.h"

#include "engine/engine_internal.h"
#include "engine/engine_items.h"
#include "engine/engine_load_internal.h"
#include "engine/engine_play.h"
#include "engine/engine_queries.h"
#include "engine/memory.h"
#include "loading/package_reader.h"

namespace {

using rt::engine_of;

// Entry keys are 13 bits of the flag word; an index + 1 above this is not
// kept as a key, since masking it would alias another entry.
constexpr uint32_t kEntryKeyMax = RES_FLAG_ENTRY_MASK >> RES_FLAG_ENTRY_SHIFT;

// Names shorter than this are copied onto the stack.
constexpr uint32_t kLocalName = 128;

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether the bytes at name end as suffix does, letters in any case.
bool ends_with(const char *name, uint32_t length, const char *suffix, uint32_t suffix_length) {
    if (length < suffix_length) {
        return false;
    }
    const char *tail = name + (length - suffix_length);
    for (uint32_t i = 0; i < suffix_length; ++i) {
        if (lower(tail[i]) != suffix[i]) {
            return false;
        }
    }
    return true;
}

// A NUL-terminated copy of a name: on the stack when it is short, else in a
// block of the allocator, freed when the copy goes.
class NameCopy {
public:
    explicit NameCopy(Allocator *allocator) : allocator_(allocator) {}
    ~NameCopy() { rt::heap_free(allocator_, heap_); }
    NameCopy(const NameCopy &) = delete;
    NameCopy &operator=(const NameCopy &) = delete;

    rt_status make(uint32_t length, const char *name) {
        char *copy = local_;
        if (length >= kLocalName) {
            heap_ = static_cast<char *>(rt::heap_alloc(allocator_, size_t{length} + 1));
            if (heap_ == nullptr) {
                return STATUS_NO_MEMORY;
            }
            copy = heap_;
        }
        mem_copy(copy, name, length);
        copy[length] = 0;
        text_ = copy;
        return STATUS_OK;
    }
    const char *text() const { return text_; }

private:
    Allocator *allocator_;
    char local_[kLocalName];
    char *heap_ = nullptr;
    const char *text_ = nullptr;
};

// The list of page index p in table_10, by position.
GroupNode *page_list(EngineInstance *instance, uint32_t p) {
    TableNode *lists = instance->table_10;
    return lists != nullptr ? rt::list_child<GroupNode>(lists->children, p) : nullptr;
}

// Where a name leads once the list search is ruled out or done.
struct ImageName {
    uint32_t length;
    const char *name;
    bool alpha;
};

// Reads the entry by name and hands the bytes to engine_add_item, which
// owns them from then on.
rt_status add_from_entry(EngineHandle handle, int32_t page, uint32_t element_kind, uint32_t element_id,
                         uint16_t item_kind, const ImageName &image, ResourceNode **node) {
    uint8_t *bytes = nullptr;
    uint32_t size = 0;
    if (rt_status status = engine_resolve_named(handle, image.length, image.name, &bytes, &size)) {
        return status;
    }
    return engine_add_item(handle, page, element_kind, element_id, item_kind, 0, size, bytes, node);
}

// The package entry key of the name: 0 with status 0 when the name must be
// read by name instead (not in the package, or an index the key cannot
// hold).
rt_status entry_key(EngineInstance *instance, const ImageName &image, uint32_t *key) {
    *key = 0;
    NameCopy copy(instance->allocator);
    if (rt_status status = copy.make(image.length, image.name)) {
        return status;
    }
    uint32_t index = 0;
    const int found = package_entry_index(instance->content.package, copy.text(), &index);
    if (found == PKG_NO_MEMORY) {
        return STATUS_NO_MEMORY;
    }
    if (found == PKG_NOT_FOUND) {
        return STATUS_OK;
    }
    if (found != PKG_OK) {
        return STATUS_BAD_DATA;
    }
    const uint64_t entry = uint64_t{index} + 1;
    *key = entry <= kEntryKeyMax ? static_cast<uint32_t>(entry) : 0;
    return STATUS_OK;
}

// The list path: reuse from the page's list, or from an earlier page's, or
// a new resource; what is not yet in the page's list is recorded there.
rt_status show_listed(EngineHandle handle, uint32_t p, uint32_t element_kind, uint32_t element_id, uint16_t item_kind,
                      const ImageName &image, uint32_t key) {
    EngineInstance *instance = engine_of(handle);
    const int32_t page = static_cast<int32_t>(p + 1);
    GroupNode *list = page_list(instance, p);
    if (list == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    uint32_t position = 0;
    if (ResourceNode *node = image_list_find(list, key, image.alpha, &position)) {
        return engine_attach_item(handle, page, element_kind, element_id, node);
    }
    ResourceNode *node = nullptr;
    const int32_t current = engine_current_page(handle);
    for (int32_t q = 0; q < current && node == nullptr; ++q) {
        GroupNode *other = static_cast<uint32_t>(q) != p ? page_list(instance, static_cast<uint32_t>(q)) : nullptr;
        node = other != nullptr ? image_list_find(other, key, image.alpha, nullptr) : nullptr;
    }
    if (node != nullptr) {
        if (rt_status status = engine_attach_item(handle, page, element_kind, element_id, node)) {
            return status;
        }
    } else {
        if (item_kind == RES_KIND_PNG && image.alpha) {
            item_kind = RES_KIND_PNG_ALPHA;
        }
        if (rt_status status = add_from_entry(handle, page, element_kind, element_id, item_kind, image, &node)) {
            return status;
        }
        // The slot rule may leave the node to no element, which destroys it.
        if (node == nullptr) {
            return STATUS_OK;
        }
    }
    if (rt::resource_entry_key(node) == 0) {
        node->header.flags =
            static_cast<uint16_t>((node->header.flags & ~RES_FLAG_ENTRY_MASK) | (key << RES_FLAG_ENTRY_SHIFT));
    }
    return image_list_insert(list, node, position);
}

}  // namespace

rt_status engine_resolve_named(EngineHandle handle, uint32_t length, const char *name, uint8_t **bytes,
                               uint32_t *size) {
    // A lazy load reads through the caller's stream.
    rt::EngineGuard guard(handle);
    EngineInstance *instance = guard.instance();
    if (bytes != nullptr) {
        *bytes = nullptr;
    }
    if (size != nullptr) {
        *size = 0;
    }
    // A key starting with a NUL byte is read as an entry index, from four
    // bytes that a short name does not have.
    if (instance == nullptr || length == 0 || name == nullptr || name[0] == 0 || bytes == nullptr || size == nullptr ||
        instance->allocator == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    NameCopy copy(instance->allocator);
    if (rt_status status = copy.make(length, name)) {
        return status;
    }
    uint32_t mode = 0;
    const rt_status status =
        rt::engine_resolve_resource(reinterpret_cast<rt_word>(instance), copy.text(), size, bytes, &mode);
    if (status != STATUS_OK) {
        *bytes = nullptr;
        *size = 0;
    }
    return status;
}

rt_status engine_set_image_file(EngineHandle handle, int32_t page, uint32_t element_kind, uint32_t element_id,
                                uint16_t item_kind, uint32_t flags, uint32_t length, const char *name) {
    rt::EngineGuard guard(handle);
    EngineInstance *instance = guard.instance();
    // Inside a frame the display list shows what the elements hold now.
    if (instance == nullptr || instance->allocator == nullptr || instance->player_ref == nullptr || guard.in_frame()) {
        return STATUS_BAD_ARGUMENT;
    }
    if (page < -1 || page == 0) {
        return STATUS_RANGE;
    }
    if (page == -1) {
        page = engine_current_page(handle) + 1;
    }
    if (page == 0 || static_cast<uint32_t>(page) > engine_page_count(handle)) {
        return STATUS_RANGE;
    }
    const uint32_t p = static_cast<uint32_t>(page) - 1;
    if (name == nullptr || length == 0) {
        return STATUS_BAD_ARGUMENT;
    }
    if (rt_status status = rt::engine_reject_content_name(length, name)) {
        return status;
    }
    ImageName image{length, name, false};
    if (!(length > 3 && ends_with(name, length, ".png", 4))) {
        if ((flags & IMAGE_FILE_READER) != 0) {
            rt_status status = STATUS_OK;
            uint32_t size = 0;
            uint8_t *bytes = rt::engine_read_file(rt::engine_plugin(instance, PLUGIN_RESOURCE_READER),
                                                  instance->allocator, length, name, &size, &status);
            if (bytes == nullptr) {
                return status;
            }
            return engine_add_item(handle, page, element_kind, element_id, item_kind, 0, size, bytes, nullptr);
        }
        if (length > 5 && ends_with(name, length - 1, ".png_", 5)) {
            const char last = name[length - 1];
            image.alpha = last == 'a' || last == 'A';
            image.length = length - 2;
        }
        if (instance->content.package != nullptr && instance->table_10 != nullptr) {
            uint32_t key = 0;
            if (rt_status status = entry_key(instance, image, &key)) {
                return status;
            }
            if (key != 0) {
                return show_listed(handle, p, element_kind, element_id, item_kind, image, key);
            }
        }
    }
    return add_from_entry(handle, page, element_kind, element_id, item_kind, image, nullptr);
}
