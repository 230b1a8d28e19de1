// Fuzz target: the content-stream parser. The input's first byte chooses
// the kind mask (bits 0-1), filters (bits 2-3), CRC checking (bit 4) and
// the lazy parse, which binds data objects to their entries instead of
// reading them (bit 5); the rest is the stream, packed as "SERIDATA.KRL"
// with a few entries that kind-0 resources can name. Whatever the parse
// builds is read back through the node getters and the string-pair
// accessor, then released; nothing may leak, and in the failing mode
// (fuzz_allocator.h) a parse that met the failed allocation must fail.
//
// Built two ways: with libFuzzer (the `fuzz` preset), and with a small
// driver that replays the seed corpus as an ordinary test.

#include <cstdint>

#include "fuzz_allocator.h"
#include "runtime.h"
#include "support/zip_writer.h"

namespace {

constexpr uint32_t kMasks[4] = {LOAD_ALL_KINDS, LOAD_DATA_KINDS, 0x79, 0x2};

void read_pairs(const uint8_t *bytes, uint32_t size, uint32_t origin) {
    const uint32_t n = string_pairs_count(bytes, size, origin);
    for (uint32_t i = 0; i < n && i < 64; ++i) {
        const char *key = nullptr, *value = nullptr;
        uint32_t key_length = 0, value_length = 0;
        if (string_pairs_entry(bytes, size, origin, i, &key, &key_length, &value, &value_length) == STATUS_OK &&
            (key[key_length] != 0 || value[value_length] != 0)) {
            __builtin_trap();  // strings end at their NUL
        }
    }
}

void read_node(NodeHeader *node) {
    switch (node_type(node)) {
        case NODE_RESOURCE: {
            ResourceNode *r = static_cast<ResourceNode *>(node_as(node, NODE_RESOURCE));
            if (resource_node_kind(r) == RES_KIND_STRING_PAIRS) {
                read_pairs(resource_node_raw_data(r), resource_node_raw_size(r), 0);
            }
            break;
        }
        case NODE_ELEMENT: {
            ElementAttrInfo info;
            element_attr_decode(static_cast<ElementNode *>(node_as(node, NODE_ELEMENT)), &info);
            break;
        }
        case NODE_ITEM: {
            ItemNode *item = static_cast<ItemNode *>(node_as(node, NODE_ITEM));
            for (uint32_t i = 0; i < item_node_part_count(item); ++i) {
                PartRect rect;
                item_node_read_rect(item, i, &rect);
                read_pairs(item_node_spec(item, i), item_node_spec_size(item, i), STRING_PAIRS_SPEC_ORIGIN);
            }
            break;
        }
        case NODE_STATE: {
            StateNode *state = static_cast<StateNode *>(node_as(node, NODE_STATE));
            for (uint32_t row = 0; row < state_node_row_count(state); ++row) {
                for (uint32_t cell = 0; cell < state_node_cell_count(state, row); ++cell) {
                    state_node_cell_child(state, row, cell);
                }
            }
            break;
        }
        default:
            break;
    }
}

// The parse as the options say: eager over the bytes, or lazy over a
// package opened on them, which must stay open while the nodes live.
void parse(fuzz::CountingAllocator &counting, const testkit::Bytes &package, uint8_t options) {
    Allocator *allocator = &counting.base;
    const uint32_t mask = kMasks[options & 3], id_filter = (options & 4) != 0 ? 7 : 0;
    const uint32_t format_filter = (options & 8) != 0 ? 5 : 0, unverified = (options >> 4) & 1;
    NodeHeader **objects = nullptr;
    uint32_t count = 0;
    uint16_t version = 0;
    PackageReader *reader = nullptr;
    fuzz::Watch watch(counting);
    rt_status status = STATUS_OK;
    if ((options & 0x20) != 0) {
        reader = package_open_buffer(allocator, package.data(), static_cast<uint32_t>(package.size()));
        status = reader == nullptr ? rt_status{STATUS_NO_MEMORY}
                                   : content_parse_lazy(allocator, reader, "SERIDATA.KRL", mask, id_filter,
                                                        format_filter, unverified, &objects, &count, &version);
    } else {
        status = content_load_buffer(allocator, package.data(), static_cast<uint32_t>(package.size()), mask, id_filter,
                                     format_filter, unverified, &objects, &count, &version);
    }
    watch.reported(status != STATUS_OK);
    if (status == STATUS_OK) {
        if (count == 0 || version < 0x100 || version > 0x1FF) {
            __builtin_trap();
        }
        for (uint32_t i = 0; i < count; ++i) {
            if (objects[i] != nullptr) {
                read_node(objects[i]);
            }
        }
        content_table_release(allocator, objects, count);
    } else if (objects != nullptr) {
        __builtin_trap();  // a failed parse hands out nothing
    }
    package_close(reader);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
    if (size == 0 || size > (1u << 20)) {
        return 0;
    }
    const uint8_t options = bytes[0];
    testkit::ZipWriter zip;
    zip.add("SERIDATA.KRL", testkit::Bytes(bytes + 1, bytes + size), 0);
    zip.add("a.bin", testkit::Bytes{1, 2, 3, 4, 5, 6, 7, 8}, 0);
    zip.add("img/a.png", testkit::Bytes{0x89, 'P', 'N', 'G'}, 0);
    zip.add("e", testkit::Bytes{}, 0);
    const testkit::Bytes package = zip.build().bytes;
    fuzz::run([&](fuzz::CountingAllocator &counting) { parse(counting, package, options); },
              fuzz::input_hash(bytes, size));
    return 0;
}
