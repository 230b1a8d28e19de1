/*
 * Sets the stage for drawing without loading a package: element_table builds the elements-by-page
 * table, Display supplies the pixels drawn into, and play_content puts an instance directly into
 * the playing state. Display's install and image both point at the same vector, so what is drawn
 * through the instance shows in the view and in at().
 */
#include "support/render_rig.h"

#include <gtest/gtest.h>

#include "support/status_names.h"

namespace testkit {

TableNode *element_table(Allocator *allocator, const std::vector<std::vector<ElementNode *>> &pages) {
    TableNode *table = table_node_create(nullptr, allocator);
    node_addref(&table->header);
    EXPECT_STATUS(table_node_set_child_count(table, static_cast<uint32_t>(pages.size())), STATUS_OK);
    for (uint32_t k = 0; k < pages.size(); ++k) {
        GroupNode *group = group_node_create(nullptr, allocator);
        group_node_set_key(group, k + 1);
        EXPECT_STATUS(group_node_set_child_count(group, static_cast<uint32_t>(pages[k].size())), STATUS_OK);
        for (uint32_t i = 0; i < pages[k].size(); ++i) {
            EXPECT_STATUS(group_node_set_child(group, i, &pages[k][i]->header), STATUS_OK);
        }
        EXPECT_STATUS(table_node_set_child(table, k, &group->header), STATUS_OK);
    }
    return table;
}

Display::Display(uint32_t w, uint32_t h, uint16_t fill)
    : width(w), height(h), pixels(static_cast<size_t>(w) * h, fill) {}

void Display::install(EngineInstance *instance) {
    ImageRec *surface = &instance->gfx_ref->surface;
    image_set_format(surface, PF_RGB565);
    // Only the address is passed, so the Display must outlive the drawing and `pixels` must not be
    // resized.
    image_set_pixels(surface, width, height, static_cast<int32_t>(width), pixels.data());
    image_set_clip(surface, 0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height));
    image_set_origin(surface, 0, 0);
}

ImageRec Display::image() {
    ImageRec view;
    image_clear(&view);
    image_set_format(&view, PF_RGB565);
    image_set_pixels(&view, width, height, static_cast<int32_t>(width), pixels.data());
    return view;
}

void play_content(EngineHandle handle, RootNode *root, uint32_t page, TableNode *table_6) {
    EngineInstance *instance = *handle;
    // A failed ASSERT returns from this function only; the caller goes on, with table 6 and the
    // play state untouched.
    ASSERT_STATUS(player_set_root(instance->player_ref, root), STATUS_OK);
    ASSERT_STATUS(player_set_page(instance->player_ref, static_cast<int32_t>(page)), STATUS_OK);
    node_release(reinterpret_cast<NodeHeader *>(instance->table_6));
    instance->table_6 = table_6;
    node_addref(&table_6->header);
    instance->play_state = PLAY_RUNNING;
    instance->player_ref->flags |= PLAYER_PLAYING;
}

std::vector<int32_t> clip_of(const ImageRec &rect) {
    return {rect.clip_x, rect.clip_y, rect.clip_w, rect.clip_h};
}

}  // namespace testkit
