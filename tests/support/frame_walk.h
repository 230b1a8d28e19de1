// The walk the timeline player makes over a page whose parts show their
// row-0 cells at time 0, reported to the player's frame handler through its
// table: begin_frame (mode), enter_page, then per part of every item
// enter_part and a draw_node for each key object of each cell's timeline.
// end_frame is left to the test. The answer ORs every status.
#pragma once

#include <vector>

#include "runtime.h"

namespace testkit {

rt_status walk_page(PlayerRec *player, PageNode *page, uint32_t mode);

// The listed display nodes, head first.
std::vector<DisplayNode *> listed(const PlayerRec *player);

// walk_page, then the frame handler's end_frame; the ORed status.
rt_status run_frame(PlayerRec *player, PageNode *page, uint32_t mode);

}  // namespace testkit
