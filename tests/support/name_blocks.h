// Name-table blocks ("SR", "PI", "PD", "PQ") from a short description, and
// the tables that hold them: built in memory for the name queries, or
// written as records into a content stream.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/containers.h"
#include "support/content_writer.h"

namespace testkit {

constexpr uint32_t kNoName = 0xFFFFFFFFu;

struct NameEntry {
    uint32_t id = 0;
    std::optional<std::string> name;  // none: the entry has no name
    uint32_t value = 0;
    uint32_t parent = 0;
};

struct NameKeyRow {
    uint16_t key = 0;
    uint32_t a = 0, b = 0;
};

struct NamePage {
    std::string name;
    std::vector<NameEntry> entries;
    std::vector<NameKeyRow> keys;
};

// The raw block formats. Offsets of strings count from the pool's byte 8.
Bytes string_pool_block(const std::vector<std::string> &strings, std::vector<uint32_t> *offsets = nullptr);
Bytes page_index_block(const std::vector<uint32_t> &name_offsets);
// Entries as stored: id, name offset, value, parent.
struct RawEntry {
    uint32_t id, name, value, parent;
};
Bytes page_data_block(const std::vector<RawEntry> &entries, const std::vector<NameKeyRow> &keys);
Bytes page_value_block(const std::vector<uint32_t> &values);

// Every block of a name table: one pool holding each distinct name once.
struct NameBlocks {
    Bytes pool;
    Bytes pages;
    std::vector<Bytes> data;  // one per page
};
NameBlocks name_blocks(const std::vector<NamePage> &pages);

// A table's shape: groups by position, each with its key and its blocks
// (ResourceNodes) by position.
struct BlockSpec {
    uint32_t id = 0;
    Bytes bytes;
};
struct GroupSpec {
    uint32_t key = 0;
    std::vector<BlockSpec> blocks;
};
using TableShape = std::vector<GroupSpec>;

// Group 0: the pool (child 0), the page index (1), an empty block (2) and
// the index slot (3) with the given id and bytes; then page p's group with
// key p + 1 holding its data block as id 1.
TableShape name_table_shape(const NameBlocks &blocks, const Bytes &index_slot = {}, uint32_t slot_id = 0);
// An empty group 0, then page p's group with key p + 1 holding its value
// block as id 1.
TableShape value_table_shape(const std::vector<Bytes> &blocks);

// The table in memory, each block's bytes an owned copy from allocator.
// The caller holds one reference (node_release).
TableNode *make_table(Allocator *allocator, const TableShape &shape);
// The same as records of a content stream; answers the TableNode's record.
Ref add_table(ContentWriter &writer, const TableShape &shape);

}  // namespace testkit
