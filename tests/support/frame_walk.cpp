/*
 * Drives a player's frame handler over a page by calling its table directly. walk_page descends
 * from layers to items, parts, cells and timeline keys, run_frame adds the closing end_frame, and
 * listed collects the display nodes that result.
 */
#include "support/frame_walk.h"

#include "engine/node_internal.h"

namespace testkit {

rt_status walk_page(PlayerRec *player, PageNode *page, uint32_t mode) {
    PluginHead *h = player->frame_handler;
    rt_status status = rt::plugin_fn<rt::op::FrameBeginFrame>(h)(h, mode, 0, 0);
    // Statuses are ORed and the walk goes on after a failure. Two different failures can blend, 1
    // and 2 giving 3, so only a zero result is exact.
    status |= rt::plugin_fn<rt::op::FrameEnterPage>(h)(h, player, page);
    for (uint32_t l = 0; l < page_node_child_count(page); ++l) {
        auto *layer = rt::node_cast<LayerNode>(page_node_child(page, l));
        // The null tests in the loop conditions skip a child whose cast gave null.
        for (uint32_t i = 0; layer != nullptr && i < layer_node_child_count(layer); ++i) {
            auto *item = rt::node_cast<ItemNode>(layer_node_child(layer, i));
            for (uint32_t p = 0; item != nullptr && p < item_node_part_count(item); ++p) {
                auto *part = rt::node_cast<StateNode>(item_node_part(item, p));
                // Reported even when the part is null; only its cells are then skipped.
                status |= rt::plugin_fn<rt::op::FrameEnterPart>(h)(h, player, item, p, part);
                for (uint32_t c = 0; part != nullptr && c < state_node_cell_count(part, 0); ++c) {
                    auto *timeline =
                        rt::node_cast<TimelineNode>(state_node_child(part, state_node_cell_child(part, 0, c)));
                    for (uint32_t k = 0; timeline != nullptr && k < timeline_node_key_count(timeline); ++k) {
                        auto *element = rt::node_cast<ElementNode>(timeline_node_key_object(timeline, k));
                        status |= rt::plugin_fn<rt::op::FrameDrawNode>(h)(h, player, item, element);
                    }
                }
            }
        }
    }
    return status;
}

std::vector<DisplayNode *> listed(const PlayerRec *player) {
    std::vector<DisplayNode *> out;
    // The node_count bound ends the loop even if the links form a cycle.
    for (DisplayNode *n = player->list_head; n != nullptr && out.size() < player->node_count; n = n->next) {
        out.push_back(n);
    }
    return out;
}

rt_status run_frame(PlayerRec *player, PageNode *page, uint32_t mode) {
    rt_status status = walk_page(player, page, mode);
    PluginHead *h = player->frame_handler;
    // end_frame is called even when the walk reported a failure.
    return static_cast<rt_status>(status | rt::plugin_fn<rt::op::FrameEndFrame>(h)(h, player));
}

}  // namespace testkit
