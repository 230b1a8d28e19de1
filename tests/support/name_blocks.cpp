/*
 * Builds binary name and value blocks byte by byte and arranges them in tables. name_blocks first
 * collects the distinct strings, then writes the pool, and only then the page blocks, which refer
 * to names by their offsets in the pool. The two shape functions describe which block goes in
 * which group. make_table turns such a shape into live nodes and add_table into stream records, so
 * one description can serve both.
 */
#include "support/name_blocks.h"

#include <map>

#include "engine/heap.h"
#include "engine/node.h"
#include "engine/resource_node.h"

namespace testkit {

namespace {

// Writes the lowest byte first whatever the host's byte order: 256 in two bytes is 00 01.
void put_le(Bytes &out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}

Bytes head(const char *magic) {
    Bytes b{static_cast<uint8_t>(magic[0]), static_cast<uint8_t>(magic[1])};
    put_le(b, 256, 2);
    return b;
}

}  // namespace

Bytes string_pool_block(const std::vector<std::string> &strings, std::vector<uint32_t> *offsets) {
    Bytes b = head("SR");
    put_le(b, 0, 4);
    for (const std::string &s : strings) {
        if (offsets != nullptr) {
            // Offsets count from the end of the 8-byte header and point at a string's length, so
            // this must run before the length is written. For "ab" and "c" they are 0 and 4.
            offsets->push_back(static_cast<uint32_t>(b.size() - 8));
        }
        // The length has two bytes, so a string may hold at most 65535.
        put_le(b, static_cast<uint32_t>(s.size()), 2);
        b.insert(b.end(), s.begin(), s.end());
    }
    b.push_back(0);  // the byte every valid string needs after it
    return b;
}

Bytes page_index_block(const std::vector<uint32_t> &name_offsets) {
    Bytes b = head("PI");
    put_le(b, static_cast<uint32_t>(name_offsets.size()), 4);
    for (uint32_t o : name_offsets) {
        put_le(b, o, 4);
    }
    return b;
}

// The header takes 12 bytes, an entry 16, a key row 12, and the result area 4 per entry. Two
// entries and one key row make 12 + 32 + 12 + 8 = 64 bytes.
Bytes page_data_block(const std::vector<RawEntry> &entries, const std::vector<NameKeyRow> &keys) {
    Bytes b = head("PD");
    put_le(b, static_cast<uint32_t>(entries.size()), 4);
    put_le(b, static_cast<uint32_t>(keys.size()), 4);
    for (const RawEntry &e : entries) {
        put_le(b, e.id, 4);
        put_le(b, e.name, 4);
        put_le(b, e.value, 4);
        put_le(b, e.parent, 4);
    }
    for (const NameKeyRow &k : keys) {
        put_le(b, k.key, 2);
        put_le(b, 0xEEEE, 2);  // not compared
        put_le(b, k.a, 4);
        put_le(b, k.b, 4);
    }
    b.resize(b.size() + 4 * entries.size(), 0xCD);  // the result area
    return b;
}

Bytes page_value_block(const std::vector<uint32_t> &values) {
    Bytes b = head("PQ");
    put_le(b, static_cast<uint32_t>(values.size()), 4);
    put_le(b, 0xDDDDDDDD, 4);  // not read
    for (uint32_t v : values) {
        put_le(b, v, 4);
    }
    return b;
}

NameBlocks name_blocks(const std::vector<NamePage> &pages) {
    std::vector<std::string> strings;
    std::map<std::string, size_t> seen;
    auto intern = [&](const std::string &s) {
        // Only a new string is inserted, and its number is its index in strings; a repeated name
        // shares the first one's place in the pool.
        if (seen.emplace(s, strings.size()).second) {
            strings.push_back(s);
        }
    };
    for (const NamePage &p : pages) {
        intern(p.name);
        for (const NameEntry &e : p.entries) {
            if (e.name) {
                intern(*e.name);
            }
        }
    }
    std::vector<uint32_t> offsets;
    NameBlocks blocks;
    // Fills offsets in the order of strings, so it has to come before the page blocks are made.
    blocks.pool = string_pool_block(strings, &offsets);
    std::vector<uint32_t> page_names;
    for (const NamePage &p : pages) {
        // Two steps: seen gives the string's index, offsets turns that into its place in the pool.
        page_names.push_back(offsets[seen[p.name]]);
        std::vector<RawEntry> raw;
        for (const NameEntry &e : p.entries) {
            // An entry without a name is marked with kNoName and adds nothing to the pool.
            raw.push_back({e.id, e.name ? offsets[seen[*e.name]] : kNoName, e.value, e.parent});
        }
        blocks.data.push_back(page_data_block(raw, p.keys));
    }
    blocks.pages = page_index_block(page_names);
    return blocks;
}

TableShape name_table_shape(const NameBlocks &blocks, const Bytes &index_slot, uint32_t slot_id) {
    TableShape shape;
    // The group with key 0 holds the blocks shared by all pages, with block 3 left empty; page p
    // follows in a group keyed p + 1.
    shape.push_back(GroupSpec{0, {{1, blocks.pool}, {2, blocks.pages}, {3, {}}, {slot_id, index_slot}}});
    for (size_t p = 0; p < blocks.data.size(); ++p) {
        shape.push_back(GroupSpec{static_cast<uint32_t>(p + 1), {{1, blocks.data[p]}}});
    }
    return shape;
}

TableShape value_table_shape(const std::vector<Bytes> &blocks) {
    // The default group in front keeps page p at index p + 1, as in name_table_shape.
    TableShape shape{GroupSpec{}};
    for (size_t p = 0; p < blocks.size(); ++p) {
        shape.push_back(GroupSpec{static_cast<uint32_t>(p + 1), {{1, blocks[p]}}});
    }
    return shape;
}

TableNode *make_table(Allocator *allocator, const TableShape &shape) {
    TableNode *table = table_node_create(nullptr, allocator);
    // This reference is for the caller, who has to release the table.
    node_addref(&table->header);
    // The child count is set first because the children are then placed by index; the groups below
    // follow the same order.
    table_node_set_child_count(table, static_cast<uint32_t>(shape.size()));
    for (size_t g = 0; g < shape.size(); ++g) {
        GroupNode *group = group_node_create(nullptr, allocator);
        group_node_set_key(group, shape[g].key);
        group_node_set_child_count(group, static_cast<uint32_t>(shape[g].blocks.size()));
        for (size_t i = 0; i < shape[g].blocks.size(); ++i) {
            const BlockSpec &spec = shape[g].blocks[i];
            ResourceNode *block = resource_node_create(nullptr, allocator);
            resource_node_set_id(block, spec.id);
            // An empty spec still makes a node with its id, but the node gets no data.
            if (!spec.bytes.empty()) {
                // The node is marked as owner of its bytes below, so it needs a copy from the
                // allocator; the shape keeps its own vector.
                uint8_t *copy = static_cast<uint8_t *>(rt::heap_alloc(allocator, spec.bytes.size()));
                std::copy(spec.bytes.begin(), spec.bytes.end(), copy);
                resource_node_set_raw(block, static_cast<uint32_t>(spec.bytes.size()), copy);
                resource_node_set_owned(block);
            }
            group_node_set_resource(group, static_cast<uint32_t>(i), &block->header);
        }
        table_node_set_child(table, static_cast<uint32_t>(g), &group->header);
    }
    return table;
}

Ref add_table(ContentWriter &writer, const TableShape &shape) {
    TableRec table;
    for (const GroupSpec &g : shape) {
        GroupRec group;
        group.key = g.key;
        for (const BlockSpec &b : g.blocks) {
            // Unlike in make_table, an empty block takes the same path as the others and is
            // written with no bytes.
            group.children.push_back(writer.add(ResourceRec::inline_bytes(0, b.id, b.bytes)));
        }
        table.children.push_back(writer.add(group));
    }
    return writer.add(table);
}

}  // namespace testkit
