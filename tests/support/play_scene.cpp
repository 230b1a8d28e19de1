/*
 * Sets up an instance with content to play and takes it down again. The pages are built before the
 * root is bound to the player, and the same routine adds pages later. Four parallel vectors keep
 * each page's nodes under one index.
 */
#include "support/play_scene.h"

#include <gtest/gtest.h>

#include "support/status_names.h"

namespace testkit {

PlayScene::PlayScene(TrackingAllocator &allocator, uint32_t pages) : content(allocator), frames(journal) {
    EXPECT_STATUS(engine_create(handle(), allocator), STATUS_OK);
    EXPECT_STATUS(engine_apply_plugins(handle(), 0), STATUS_OK);
    EXPECT_STATUS(player_set_frame_handler(player(), frames.record()), STATUS_OK);
    for (uint32_t p = 0; p < pages; ++p) {
        add_page();
    }
    EXPECT_STATUS(player_set_root(player(), content.root()), STATUS_OK);
}

PlayScene::~PlayScene() {
    // Runs in the body, while the frame handler, the content and the journal still exist; members
    // are destroyed only afterwards.
    engine_destroy(handle());
    EXPECT_EQ(slot_, nullptr) << "engine_destroy must null the handle";
}

uint32_t PlayScene::add_page() {
    PageNode *page = content.add_page();
    LayerNode *layer = content.add_layer(page);
    ItemNode *item = content.add_item(layer);
    StateNode *part = content.add_part(item, spec_rect(0, 0, 0, 0, 240, 400, 0));
    content.show(part, content.element(ELEM_KIND_IMAGE, Attr().at(10, 20).bytes()));
    pages_.push_back(page);
    layers_.push_back(layer);
    items_.push_back(item);
    parts_.push_back(part);
    // Index of the page just appended: 0 after the first call, 5 after the sixth.
    return static_cast<uint32_t>(pages_.size() - 1);
}

std::vector<EventId> PlayScene::queued(uint32_t index, uint32_t q) const {
    LayerNode *l = layer(index);
    const EventId *events = layer_node_queue(l, q);
    const uint16_t length = layer_node_queue_length(l, q);
    // A null queue reads as empty.
    return events != nullptr ? std::vector<EventId>(events, events + length) : std::vector<EventId>{};
}

std::vector<int32_t> PlayScene::history() const {
    return std::vector<int32_t>(slot_->history, slot_->history + ENGINE_HISTORY_SIZE);
}

}  // namespace testkit
