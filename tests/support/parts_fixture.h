// An engine instance showing content built for the part queries: a root of
// two pages, each with one layer holding one item, whose parts a test adds
// with `part`. The display is 240 x 400 pixels. Page 0 is current; content
// counts as version 0x104 or later.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "runtime.h"
#include "support/content_builder.h"
#include "support/engine_fixture.h"
#include "support/status_names.h"

namespace testkit {

class PartsFixture : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        for (Page &p : pages) {
            p.layer = content.add_layer(content.add_page());
            p.item = content.add_item(p.layer);
        }
        ASSERT_STATUS(player_set_root(player(), content.root()), STATUS_OK);
        player()->flags |= PLAYER_CONTENT_V104;
        display().width = 240;
        display().height = 400;
    }

    // A part with the id, rows and current row, and its spec (none when
    // empty), appended to the item.
    StateNode *part(ItemNode *item, uint32_t id, uint32_t rows = 5, int32_t row = 0,
                    const Bytes &spec = spec_rect(0, 0, 0, 0, 10, 10, 0)) {
        StateNode *node = content.add_part(item, spec, id);
        EXPECT_STATUS(state_node_set_row_count(node, rows), STATUS_OK);
        if (rows != 0) {
            EXPECT_STATUS(state_node_set_current_row(node, row), STATUS_OK);
        }
        return node;
    }
    // Drops every part of the item.
    void clear(ItemNode *item) { ASSERT_STATUS(item_node_set_part_count(item, 0), STATUS_OK); }

    ImageRec &display() { return instance()->gfx.surface; }
    ImageRec &dirty() { return instance()->dirty_a; }
    std::vector<EventId> content_queue(LayerNode *layer) {
        const EventId *events = layer_node_queue(layer, EVENT_QUEUE_CONTENT);
        return events == nullptr ? std::vector<EventId>{}
                                 : std::vector<EventId>(events, events + layer_node_queue_length(layer, 0));
    }

    ContentBuilder content{allocator};
    struct Page {
        LayerNode *layer = nullptr;
        ItemNode *item = nullptr;
    } pages[2];
    ItemNode *&item = pages[0].item;
    LayerNode *&layer = pages[0].layer;
};

}  // namespace testkit
