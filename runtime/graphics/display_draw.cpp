// The end of a frame: the list walk with its abort poll, fills, images and
// text. The kind-handler drawers are in display_kinds.cpp.
#include "graphics/display_draw.h"

#include "engine/engine_instance.h"
#include "engine/font_rec.h"
#include "engine/memory.h"
#include "graphics/frame_handler.h"
#include "graphics/raster.h"
#include "graphics/transform.h"

namespace {

using Drawer = rt_status (*)(PlayerRec *, DisplayNode *, int);

Drawer drawer_of(int16_t type) {
    switch (type) {
        case DN_IMAGE:
            return display_list_draw_image;
        case DN_TEXT_LINE:
            return display_list_draw_text_line;
        case DN_TEXT_BOX:
            return display_list_draw_text_box;
        case DN_KIND_C0:
            return display_list_draw_kind_c0;
        case DN_KIND_44:
            return display_list_draw_kind_44;
        case DN_KIND_08:
            return display_list_draw_kind_08;
        default:
            return nullptr;  // fills and unknown types: the background only
    }
}

// Takes the head node off the list, which is what makes a later call go on
// with the next one.
void consume_head(PlayerRec *player) {
    // Needs a non-empty list. The tail is left alone here, and frame_handler_render resets it once
    // the head has become null.
    player->list_head = player->list_head->next;
    player->node_count -= 1;
}

// Everything up to the drawing of one node; false when the abort poll
// stopped the frame before it.
bool announce(PlayerRec *player, GfxContext *context, const DisplayNode *node, uint32_t saved_key) {
    // An earlier image node may have changed the key word. Starting again from the saved one keeps
    // its choice from leaking into this image.
    if (node->type == DN_IMAGE) {
        context->color_key = saved_key;  // the image drawer decides about the key afresh
    } else if (node->type == DN_KIND_08) {
        if (auto notice = rt::plugin_fn<rt::op::Kind08NodeNotice>(player->kind08_handler)) {
            notice(player->kind08_handler, 1, node->tag);
        }
    }
    if (auto begin = rt::plugin_fn<rt::op::HookNodeBegin>(context->render_hook)) {
        begin(context->render_hook, 1, node->tag);
    }
    // The poll comes after the notices, so a node that was held back by an abort is announced
    // again when the next call resumes with it. A player that is not playing is never polled.
    return (player->flags & PLAYER_PLAYING) == 0 || !rt::engine_abort_requested(player);
}

// The text's surface copy: the context's surface with its clip bounded to
// the surface and met with the node's clip, the two colours as its palette
// and the node's flags. False when nothing of the node is visible.
bool text_surface(const PlayerRec *player, const DisplayNode *node, const uint32_t colours[2], ImageRec *copy) {
    image_clear(copy);  // no stack garbage in the fields the copy does not set
    // Working on a copy keeps the context's own surface clip, palette and flags unchanged for the
    // nodes that follow. The copy's clip must be bounded to the surface before it is met with the
    // node's.
    image_copy_desc(copy, &player->gfx->surface);
    rt::clamp_surface_clip(copy);
    if (display_list_clip_to_node(copy, node) != 0) {
        return false;
    }
    // The font engine reads the palette as the two ARGB words they are.
    image_set_palette(copy, 2, reinterpret_cast<const uint16_t *>(colours));
    copy->flags = node->flags;
    return true;
}

// The font engine's answers with bit STATUS_UNSUPPORTED count as success.
rt_status success_if_declined(rt_status status) {
    return (status & STATUS_UNSUPPORTED) != 0 ? rt_status{STATUS_OK} : status;
}

// Must stay in step with the choice made in measure_text, which sized the text for anchoring.
uint32_t font_id_of(const DisplayNode *node) {
    return node->extra2 != 0 ? node->extra2 : node->flags >> 16;
}

// Selects the node's font into a fresh record, when the engine can.
rt_status select_font(PlayerRec *player, const DisplayNode *node, FontRec *font) {
    // The record is created before any return, so callers can destroy it whatever the status. An
    // engine without a select operation counts as success, and drawing goes on with the fresh
    // record.
    font_rec_create(font, player->allocator);
    auto select = rt::plugin_fn<rt::op::FontSelectFont>(player->font_engine);
    if (select == nullptr) {
        return STATUS_OK;
    }
    rt_status status = select(player->font_engine, font, font_id_of(node));
    return success_if_declined(status);
}

}  // namespace

rt_status frame_handler_render(PluginHead *handler, PlayerRec *player) {
    if (handler == nullptr || player == nullptr || player->gfx == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    if ((player->flags & PLAYER_DEFER_DRAW) != 0) {
        return STATUS_OK;
    }
    const uint32_t mode = rt::frame_handler_of(handler)->mode;
    const bool skip = (mode & FRAME_SKIP_DRAW) != 0;
    const int prepare = (mode & FRAME_PREPARE_ONLY) != 0 ? 1 : 0;
    const bool playing = (player->flags & PLAYER_PLAYING) != 0;
    GfxContext *context = player->gfx;
    const uint32_t saved_key = context->color_key;
    gfx_enable_pixel_alpha(context);
    rt_status status = STATUS_OK;
    for (uint32_t budget = player->node_count; budget > 0 && player->list_head != nullptr; --budget) {
        DisplayNode *head = player->list_head;
        if (!skip) {
            // The plug-ins called below may run a frame of their own through
            // the player, which empties, refills or regrows the list: the
            // node is drawn from a copy, and the list is read again after
            // every call. A head that changed meanwhile is not this node's
            // to consume; drawing goes on with whatever heads the list now.
            DisplayNode node = *head;
            if (!announce(player, context, &node, saved_key)) {
                context->color_key = saved_key;
                return STATUS_ABORTED;
            }
            if (player->list_head != head) {
                continue;
            }
            Drawer drawer = drawer_of(node.type);
            if (!playing) {
                // Nodes of a player that is not playing are consumed undrawn.
            } else if (prepare != 0) {
                if (drawer != nullptr) {
                    status |= drawer(player, &node, 1);
                }
            } else {
                status |= display_list_draw_fill(context, &node);
                if (drawer != nullptr && (node.colour1 >> 24) != 0) {
                    status |= drawer(player, &node, 0);
                }
            }
            if (player->list_head != head) {
                continue;
            }
        }
        consume_head(player);
    }
    if (player->list_head == nullptr) {
        player->list_tail = nullptr;
        player->node_count = 0;
    }
    context->color_key = saved_key;
    return status;
}

rt_status display_list_draw_fill(GfxContext *context, DisplayNode *node) {
    if (context == nullptr || node == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    if ((node->colour2 >> 24) == 0) {
        return STATUS_OK;
    }
    // A preceding image node may have left global alpha on and pixel alpha off, so both are set
    // for each fill.
    gfx_disable_global_alpha(context);
    gfx_enable_pixel_alpha(context);
    return gfx_fill_rect(context, node->clip_x, node->clip_y, node->clip_w, node->clip_h, node->colour2);
}

rt_status display_list_draw_image(PlayerRec *player, DisplayNode *node, int prepare) {
    if (player == nullptr || node == nullptr || player->gfx == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    auto *image = static_cast<ImageRec *>(node->data);
    if (prepare != 0 || image == nullptr) {
        return STATUS_OK;
    }
    GfxContext *context = player->gfx;
    // These fields are rewritten for each draw because another node showing the same record may
    // have left its own clip and flags there.
    image_set_origin(image, 0, 0);
    image_set_clip(image, node->clip_x, node->clip_y, node->clip_w, node->clip_h);
    image->flags = node->flags;
    const uint32_t alpha = node->colour1 >> 24;
    if (alpha == 0) {
        return STATUS_OK;
    }
    const auto *mask = static_cast<const ImageRec *>(node->aux);
    if (mask != nullptr && mask->pixels != nullptr && (mask->format & 0x100u) != 0) {
        gfx_enable_pixel_alpha(context);
    } else {
        // Dropping an unusable mask here makes all later tests treat the node as unmasked, which
        // also makes it eligible for colour keying.
        mask = nullptr;
        gfx_disable_pixel_alpha(context);
    }
    gfx_enable_global_alpha(context);
    gfx_set_global_alpha(context, alpha);
    if ((context->color_key & COLOR_KEY_FIXED) == 0) {
        // Only the RGB parts are compared. Colours 0xFF00FF00 and 0x0000FF00 match, so pure green,
        // 0x07E0 in RGB565, becomes the key. With 0x000000FF as colour 2 they differ and the key
        // goes off.
        if (mask == nullptr && ((node->colour1 ^ node->colour2) & 0xFFFFFFu) == 0) {
            context->color_key = argb_to_rgb565(node->colour1) | COLOR_KEY_ON;
        } else {
            gfx_set_color_key(context, 0, 0);
        }
    }
    // Zero in all three fields means no transform was asked for, and the plain calls below are
    // used directly.
    if (node->scale_x != 0 || node->scale_y != 0 || node->angle != 0) {
        rt_status status = gfx_draw_image_transformed(context, node->x, node->y, node->scale_x, node->scale_y,
                                                      node->angle, node->colour2, image, mask);
        // Only a declined transform falls through to plain drawing. Any other answer, success or
        // failure, is final, so the image is not drawn twice.
        if ((status & STATUS_UNSUPPORTED) == 0) {
            return status;
        }
    }
    if (mask != nullptr) {
        return gfx_draw_image_masked(context, node->x, node->y, image, mask);
    }
    return gfx_draw_image(context, node->x, node->y, image);
}

rt_status display_list_draw_text_line(PlayerRec *player, DisplayNode *node, int prepare) {
    if (player == nullptr || node == nullptr || player->gfx == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    if (prepare != 0 || node->count == 0 || node->data == nullptr) {
        return STATUS_OK;
    }
    PluginHead *engine = player->font_engine;
    auto draw = rt::plugin_fn<rt::op::FontDrawLine>(engine);
    if (draw == nullptr) {
        return STATUS_OK;
    }
    const uint32_t colours[2] = {node->colour1, node->colour2};
    ImageRec copy;
    if (!text_surface(player, node, colours, &copy)) {
        return STATUS_OK;
    }
    FontRec font;
    rt_status status = select_font(player, node, &font);
    // The font engine may have replaced the display meanwhile: the copy is
    // made again from the context.
    if (status == STATUS_OK && text_surface(player, node, colours, &copy)) {
        status = draw(engine, &font, node->count, static_cast<const uint8_t *>(node->data), node->x, node->y, &copy);
        status = success_if_declined(status);
    }
    font_rec_destroy(&font);
    return status;
}

rt_status display_list_draw_text_box(PlayerRec *player, DisplayNode *node, int prepare) {
    if (player == nullptr || node == nullptr || player->gfx == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    if (prepare != 0) {
        return STATUS_OK;
    }
    PluginHead *engine = player->font_engine;
    auto draw = rt::plugin_fn<rt::op::FontDrawBox>(engine);
    if (draw == nullptr) {
        return STATUS_OK;
    }
    const uint32_t colours[2] = {node->colour1, node->colour2};
    ImageRec copy;
    if (!text_surface(player, node, colours, &copy)) {
        return STATUS_OK;
    }
    FontRec font;
    rt_status status = select_font(player, node, &font);
    if (status == STATUS_OK && text_surface(player, node, colours, &copy)) {
        auto *layout = static_cast<TextLayout *>(node->aux);
        const auto *bytes = static_cast<const uint8_t *>(node->data);
        int32_t laid_out;
        if (layout != nullptr) {
            laid_out = draw(engine, &font, node->count, bytes, node->x, node->y, layout->width, layout->height,
                            static_cast<uint32_t>(layout->alignment), &copy);
            if (laid_out >= 0) {
                layout->height = static_cast<int16_t>(laid_out);
            }
        } else {
            laid_out = draw(engine, &font, node->count, bytes, node->x, node->y, node->clip_w, node->clip_h,
                            (node->flags & 0xF000u) >> 12, &copy);
        }
        status = laid_out < 0 ? STATUS_NULL_NODE : STATUS_OK;
    }
    font_rec_destroy(&font);
    return status;
}

// A null argument answers 1, like no overlap, so text_surface treats it as nothing to draw.
int display_list_clip_to_node(ImageRec *image, const DisplayNode *node) {
    if (image == nullptr || node == nullptr) {
        return 1;
    }
    // The edges are computed in 64 bits, so adding a width or height to a position cannot
    // overflow.
    const int64_t ix = image->clip_x, iy = image->clip_y;
    const int64_t ir = ix + image->clip_w, ib = iy + image->clip_h;
    const int64_t nx = node->clip_x, ny = node->clip_y;
    const int64_t nr = nx + node->clip_w, nb = ny + node->clip_h;
    if (nr < ix || ir < nx || nb < iy || ib < ny) {
        return 1;
    }
    // The overlap runs from the larger start to the smaller end. An image clip of x 0, width 100
    // and a node clip of x 60, width 80 give x 60 and width 40. A node starting at x 100 only
    // touches and gives width 0, still answered with 0.
    const int64_t x = ix > nx ? ix : nx;
    const int64_t y = iy > ny ? iy : ny;
    const int64_t r = ir < nr ? ir : nr;
    const int64_t b = ib < nb ? ib : nb;
    image_set_clip(image, static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(r - x),
                   static_cast<int32_t>(b - y));
    return 0;
}
