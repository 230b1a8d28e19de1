// Fuzz target: name-table blocks and the name index. The input holds the
// blocks of a name table and a page-value table, then the names to ask
// for. Every query runs before and after an index is built, and a hashed
// search must find the same ids as the linear one did (empty names aside,
// which the two match differently); nothing may leak.
//
// Input: byte 0 = page count (bits 0-2), slot id 7 instead of 0 (bit 3),
// index mode (bits 4-5: none, all pages, one page, an unknown mode), the
// table's index mark set by hand (bit 6); then u16-length-prefixed blocks:
// string pool, page index, index slot, page values, one data block per
// page; then the query names, separated by zero bytes.
//
// In the failing mode (fuzz_allocator.h) the tables are built with nothing
// failing; an index build or page rebuild that met the failed allocation
// must fail, and a failed one must leave every search answering as the
// linear one did.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz_allocator.h"
#include "runtime.h"

namespace {

struct Input {
    const uint8_t *at;
    size_t left;

    // The next length-prefixed block; short input gives empty blocks.
    std::vector<uint8_t> block() {
        if (left < 2) {
            left = 0;
            return {};
        }
        size_t n = at[0] | (at[1] << 8);
        at += 2;
        left -= 2;
        n = std::min(n, left);
        std::vector<uint8_t> b(at, at + n);
        at += n;
        left -= n;
        return b;
    }
};

ResourceNode *block_node(Allocator *a, uint32_t id, const std::vector<uint8_t> &bytes) {
    ResourceNode *node = resource_node_create(nullptr, a);
    if (node == nullptr) {
        return nullptr;
    }
    resource_node_set_id(node, id);
    if (!bytes.empty()) {
        uint8_t *copy = static_cast<uint8_t *>(a->ops->alloc(a, bytes.size()));
        if (copy != nullptr) {
            std::memcpy(copy, bytes.data(), bytes.size());
            resource_node_set_raw(node, static_cast<uint32_t>(bytes.size()), copy);
            resource_node_set_owned(node);
        }
    }
    return node;
}

// Groups by position: group 0 holds shared (any of them may be null), then
// page p's group with key p + 1 holds its block as id 1.
TableNode *make_table(Allocator *a, const std::vector<ResourceNode *> &shared,
                      const std::vector<ResourceNode *> &pages) {
    TableNode *table = table_node_create(nullptr, a);
    node_addref(&table->header);
    table_node_set_child_count(table, static_cast<uint32_t>(1 + pages.size()));
    GroupNode *group = group_node_create(nullptr, a);
    group_node_set_child_count(group, static_cast<uint32_t>(shared.size()));
    for (uint32_t i = 0; i < shared.size(); ++i) {
        group_node_set_resource(group, i, &shared[i]->header);
    }
    table_node_set_child(table, 0, &group->header);
    for (uint32_t p = 0; p < pages.size(); ++p) {
        GroupNode *g = group_node_create(nullptr, a);
        group_node_set_key(g, p + 1);
        group_node_set_child_count(g, 1);
        group_node_set_resource(g, 0, &pages[p]->header);
        table_node_set_child(table, p + 1, &g->header);
    }
    return table;
}

std::vector<uint32_t> find(TableNode *t, uint32_t page, const std::vector<uint8_t> &name, rt_status *status) {
    uint32_t count = 0;
    const uint32_t *ids = nullptr;
    *status = names_find(t, page, name.data(), static_cast<uint32_t>(name.size()), &count, &ids);
    uint32_t *results = nullptr, entries = 0, buckets = 0;
    if (*status == STATUS_OK && names_page_sizes(t, page, &results, &entries, &buckets) == STATUS_OK &&
        count > entries) {
        __builtin_trap();  // more ids than the page has entries
    }
    std::vector<uint32_t> found(ids, ids + (*status == STATUS_OK ? count : 0));
    std::sort(found.begin(), found.end());
    return found;
}

void ask_keys(TableNode *t, uint32_t page, uint32_t key) {
    const uint8_t *text = nullptr;
    uint32_t length = 0, value = 0, parent = 0, a = 0, b = 0;
    uint32_t children[4];
    uint32_t count = 4;
    names_key_string(t, page, key, &text, &length);
    names_key_value(t, page, key, &value, &parent);
    names_lookup_key(t, page, key, &value, &parent, children, &count);
    names_root_id(t, page);
    names_aux_lookup(t, page, key, &a, &b);
}

void query(fuzz::CountingAllocator &counting, const uint8_t *bytes, size_t size) {
    Allocator *a = &counting.base;
    const uint8_t options = bytes[0];
    const uint32_t page_count = options & 7;
    Input in{bytes + 1, size - 1};
    // The tables are what is queried; they are built with nothing failing.
    auto building = std::make_unique<fuzz::Pause>(counting);
    const std::vector<uint8_t> pool = in.block(), index = in.block(), slot = in.block(), values = in.block();
    std::vector<ResourceNode *> data, value_blocks;
    for (uint32_t p = 0; p < page_count; ++p) {
        data.push_back(block_node(a, 1, in.block()));
        value_blocks.push_back(block_node(a, 1, values));
    }
    std::vector<std::vector<uint8_t>> names(1);
    for (; in.left > 0 && names.size() < 5; ++in.at, --in.left) {
        if (*in.at == 0) {
            names.emplace_back();
        } else {
            names.back().push_back(*in.at);
        }
    }
    std::vector<ResourceNode *> shared = {block_node(a, 1, pool), block_node(a, 2, index), block_node(a, 3, {}),
                                          block_node(a, (options & 8) != 0 ? 7 : 0, slot)};
    if (std::count(shared.begin(), shared.end(), nullptr) + std::count(data.begin(), data.end(), nullptr) +
            std::count(value_blocks.begin(), value_blocks.end(), nullptr) !=
        0) {
        __builtin_trap();  // the allocator refuses only huge blocks
    }
    TableNode *table = make_table(a, shared, data);
    TableNode *value_table = make_table(a, {}, value_blocks);
    building.reset();
    if ((options & 0x40) != 0) {
        table->header.flags |= NAMES_TABLE_INDEXED;
    }

    uint32_t n = 0;
    names_page_count(table, &n);
    for (const std::vector<uint8_t> &name : names) {
        uint32_t page = 0;
        names_page_index(table, name.data(), static_cast<uint32_t>(name.size()), &page);
    }
    std::vector<std::vector<std::vector<uint32_t>>> linear(page_count + 1);
    for (uint32_t p = 0; p <= page_count; ++p) {
        uint32_t length = 0;
        names_page_name(table, p, &length);
        for (const std::vector<uint8_t> &name : names) {
            rt_status status = 0;
            linear[p].push_back(find(table, p, name, &status));
            ask_keys(table, p, name.empty() ? 0 : name[0]);
        }
        for (uint32_t i = 0; i < 3; ++i) {
            uint32_t value = 0;
            names_table_pq_value(value_table, p, i, &value);
        }
    }

    const uint32_t mode = (options >> 4) & 3;
    fuzz::Watch build(counting);
    const rt_status built = mode != 0 ? names_build_index(table, mode == 3 ? 2 : mode - 1) : rt_status{STATUS_OK};
    build.reported(built != STATUS_OK);
    if (mode != 0 && built == STATUS_OK) {
        for (uint32_t p = 0; p <= page_count; ++p) {
            if (mode == 2) {
                fuzz::Watch rebuild(counting);
                rebuild.reported(names_rebuild_page(table, p) != STATUS_OK);
            }
            for (size_t k = 0; k < names.size(); ++k) {
                rt_status status = 0;
                const std::vector<uint32_t> hashed = find(table, p, names[k], &status);
                if (status == STATUS_OK && !names[k].empty() && hashed != linear[p][k]) {
                    __builtin_trap();  // the index found other ids than the linear search
                }
            }
        }
    }
    node_release(&value_table->header);
    node_release(&table->header);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
    if (size == 0 || size > (1u << 20)) {
        return 0;
    }
    fuzz::run([&](fuzz::CountingAllocator &counting) { query(counting, bytes, size); }, fuzz::input_hash(bytes, size));
    return 0;
}
