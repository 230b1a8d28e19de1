// The host's sample package as the build wrote it, parsed as the engine's
// eager load parses it, with the roots found as the content set finds them.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "engine/node_internal.h"
#include "host/sample_layout.h"
#include "runtime.h"
#include "support/status_names.h"
#include "support/tracking_allocator.h"

namespace sampletest {

namespace sample = host::sample;

// The focus events the engine queues on a page's first layer.
constexpr uint32_t kWidgetUnfocus = 0x01020003;
constexpr uint32_t kWidgetFocus = 0x01100000;
constexpr uint32_t kTableCount = 6;

inline std::vector<uint8_t> read_package() {
    std::ifstream in(SAMPLE_PACKAGE_PATH, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Widget at 0-based index i of a page is the part at position i + 1 of the
// page's first item, which the engine's focus events number i + 2.
inline uint32_t widget_number(size_t i) {
    return static_cast<uint32_t>(i + 2);
}

// The package's content stream with its root and well-known tables.
class SamplePackage : public testing::Test {
protected:
    testkit::TrackingAllocator allocator;
    std::vector<uint8_t> package = read_package();
    NodeHeader **objects = nullptr;
    uint32_t count = 0;
    uint16_t version = 0;
    RootNode *root = nullptr;
    TableNode *tables[kTableCount + 1] = {};  // tables[k] is well-known table k

    void SetUp() override {
        ASSERT_FALSE(package.empty()) << "the build wrote no " << SAMPLE_PACKAGE_PATH;
        ASSERT_STATUS(content_load_buffer(allocator, package.data(), static_cast<uint32_t>(package.size()),
                                          LOAD_ALL_KINDS, 0, 0, 0, &objects, &count, &version),
                      STATUS_OK);
        root = rt::node_cast<RootNode>(objects[count - 1]);
        ASSERT_NE(root, nullptr) << "root 0 is the last RootNode, and nothing follows it";
        uint32_t k = 1;
        for (uint32_t slot = count - 1; slot-- > 0;) {
            if (TableNode *t = rt::node_cast<TableNode>(objects[slot])) {
                ASSERT_LE(k, kTableCount) << "every TableNode before the root becomes a root";
                tables[k++] = t;
            }
        }
        ASSERT_EQ(k, kTableCount + 1);
    }
    void TearDown() override { content_table_release(allocator, objects, count); }

    PageNode *page(size_t p) { return rt::node_cast<PageNode>(root_node_child(root, static_cast<uint32_t>(p))); }
    LayerNode *layer(size_t p, uint32_t l) { return rt::node_cast<LayerNode>(page_node_child(page(p), l)); }
    ItemNode *first_item(size_t p) { return rt::node_cast<ItemNode>(layer_node_child(layer(p, 0), 0)); }
    StateNode *part(size_t p, uint32_t index) { return rt::node_cast<StateNode>(item_node_part(first_item(p), index)); }
    // The group of a table whose key is page p + 1.
    GroupNode *page_group(uint32_t table, size_t p) {
        for (uint32_t g = 0; g < table_node_child_count(tables[table]); ++g) {
            GroupNode *group = rt::node_cast<GroupNode>(table_node_child(tables[table], g));
            if (group != nullptr && group_node_key(group) == p + 1) {
                return group;
            }
        }
        return nullptr;
    }
};

}  // namespace sampletest
