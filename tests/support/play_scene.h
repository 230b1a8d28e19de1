// An engine instance ready to play, for the tests of play control and of
// what runs inside a step: created from a tracking allocator, plug-ins
// applied (so the built-in listener acts on the instance), a recording
// frame handler in the player, and content of a few pages already bound to
// the player. Each page has one layer with one item whose single part shows
// one element, so every queue of a page is processed and every frame walks
// something. A test adds rules, more layers or more pages before it plays.
//
// The scene is constructible from a TrackingAllocator alone, so it serves
// as the scene of an out-of-memory sweep (support/oom_sweep_after.h); the
// handle's slot is a member and keeps one address for the instance's life.
// The instance is destroyed first when the scene goes, then the doubles
// and the content.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime.h"
#include "support/content_builder.h"
#include "support/frame_handler_double.h"
#include "support/journal.h"
#include "support/tracking_allocator.h"

namespace testkit {

class PlayScene {
public:
    explicit PlayScene(TrackingAllocator &allocator, uint32_t pages = 6);
    ~PlayScene();
    PlayScene(const PlayScene &) = delete;
    PlayScene &operator=(const PlayScene &) = delete;

    EngineHandle handle() { return &slot_; }
    EngineInstance *instance() { return slot_; }
    PlayerRec *player() { return &slot_->player; }

    // A new page with its layer, item, part and element, appended to the
    // root; answers its index.
    uint32_t add_page();
    PageNode *page(uint32_t index) const { return pages_.at(index); }
    // The first layer of the page.
    LayerNode *layer(uint32_t index) const { return layers_.at(index); }
    // The item of the page's first layer.
    ItemNode *item(uint32_t index) const { return items_.at(index); }
    // The part of that item, which shows the page's element.
    StateNode *part(uint32_t index) const { return parts_.at(index); }
    // The events queued in queue q of the page's first layer.
    std::vector<EventId> queued(uint32_t index, uint32_t q) const;
    // The ten history entries.
    std::vector<int32_t> history() const;

    Journal journal;
    ContentBuilder content;
    RecordingFrameHandler frames;

private:
    std::vector<PageNode *> pages_;
    std::vector<LayerNode *> layers_;
    std::vector<ItemNode *> items_;
    std::vector<StateNode *> parts_;
    EngineInstance *slot_ = nullptr;
};

}  // namespace testkit
