// Render frames with dirty rectangles, the clipped draw, the flush of a
// deferred display list, page geometry and the resolver setter.

#include "engine/engine_render.h"

#include "engine/dirty_rect.h"
#include "engine/engine_internal.h"
#include "engine/engine_play.h"
#include "graphics/display_list.h"
#include "loading/name_table.h"

namespace {

struct Span {
    int64_t start;
    int64_t end;  // one past the last
};

// The part of [a.start, a.end) inside the clip [c.start, c.end) and the
// display [0, limit); end <= start when they do not meet.
Span meet(Span a, Span c, int64_t limit) {
    Span s{a.start > c.start ? a.start : c.start, a.end < c.end ? a.end : c.end};
    s.start = s.start < 0 ? 0 : s.start;
    s.end = s.end > limit ? limit : s.end;
    return s;
}

// Stores what page value `number` gives of the geometry; values 6 and 8 are
// the right and bottom edges, read after the left and top ones.
void store_geometry(PageGeometry *g, uint32_t number, const uint32_t value[9]) {
    switch (number) {
        case 1:
            g->origin_x = static_cast<int32_t>(value[1]);
            break;
        case 2:
            g->origin_y = static_cast<int32_t>(value[2]);
            break;
        case 3:
            g->width = value[3];
            break;
        case 4:
            g->height = value[4];
            break;
        case 5:
            g->clip_y = static_cast<int32_t>(value[5]);
            break;
        case 6:
            g->clip_w = static_cast<int32_t>(value[6] - value[7]);
            break;
        case 7:
            g->clip_x = static_cast<int32_t>(value[7]);
            break;
        case 8:
            g->clip_h = static_cast<int32_t>(value[8] - value[5]);
            break;
        default:
            break;
    }
}

}  // namespace

rt_status engine_render_frame(EngineHandle handle, ImageRec *rect) {
    rt::EngineGuard guard(handle);
    EngineInstance *instance = guard.instance();
    if (!guard.outermost()) {
        return STATUS_BAD_ARGUMENT;
    }
    ImageRec local;
    if (rect == nullptr) {
        image_clear(&local);
        rect = &local;
    }
    const int32_t page = engine_current_page(handle) + 1;
    if (page != instance->last_page) {
        // The page counts as tracked only once its reset succeeded: a reset
        // that ran out of memory leaves the elements' old change bits, which
        // would keep their first boxes from ever being repainted, so the next
        // frame tries again. A failed reset has let go of the page tracked
        // before, so no page counts as tracked, and that page too is reset
        // when it comes back.
        if (rt_status status = rt::dirty_collect_page(handle, rt::DIRTY_RESET)) {
            instance->last_page = 0;
            return status;
        }
        instance->last_page = page;
    }
    rt_status status = rt::dirty_collect(handle, rect);
    if (status != STATUS_OK) {
        return status;
    }
    if (rect->clip_w != 0) {
        status = instance->gfx_ref != nullptr ? rt::engine_draw_clipped_tick(handle, instance, rect)
                                              : rt_status{STATUS_BAD_ARGUMENT};
    }
    if (status == STATUS_OK) {
        status = rt::dirty_rotate(handle);
    }
    return status;
}

rt_status engine_draw_clipped(EngineHandle handle, ImageRec *rect) {
    rt::EngineGuard guard(handle);
    EngineInstance *instance = guard.instance();
    if (!guard.outermost() || instance->gfx_ref == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    return rt::engine_draw_clipped_tick(handle, instance, rect);
}

rt_status engine_flush_draw(EngineHandle handle) {
    // The flush draws: it counts as a frame.
    rt::EngineGuard guard(handle, rt::EngineGuard::frame);
    EngineInstance *instance = guard.instance();
    if (!guard.outermost()) {
        return STATUS_BAD_ARGUMENT;
    }
    PlayerRec *player = instance->player_ref;
    if (player == nullptr) {
        return STATUS_BAD_DATA;
    }
    if ((player->flags & PLAYER_DEFER_DRAW) == 0) {
        return STATUS_OK;
    }
    player->flags &= ~static_cast<uint32_t>(PLAYER_DEFER_DRAW);
    PluginHead *handler = player->frame_handler;
    auto end_frame = rt::plugin_fn<rt::op::FrameEndFrame>(handler);
    if (end_frame == nullptr) {
        return STATUS_OK;
    }
    return end_frame(handler, player);
}

namespace rt {

rt_status engine_draw_clipped_tick(EngineHandle handle, EngineInstance *instance, ImageRec *rect) {
    if (rect == nullptr) {
        return engine_idle_tick(instance);
    }
    ImageRec *display = &instance->gfx_ref->surface;
    const int32_t cx = display->clip_x, cy = display->clip_y, cw = display->clip_w, ch = display->clip_h;
    const Span x = meet({rect->clip_x, static_cast<int64_t>(rect->clip_x) + rect->clip_w},
                        {cx, static_cast<int64_t>(cx) + cw}, display->width);
    const Span y = meet({rect->clip_y, static_cast<int64_t>(rect->clip_y) + rect->clip_h},
                        {cy, static_cast<int64_t>(cy) + ch}, display->height);
    if (x.end <= x.start || y.end <= y.start) {
        image_set_clip(rect, 0, 0, 0, 0);
        return STATUS_OK;
    }
    image_set_clip(rect, static_cast<int32_t>(x.start), static_cast<int32_t>(y.start),
                   static_cast<int32_t>(x.end - x.start), static_cast<int32_t>(y.end - y.start));
    engine_set_clip(handle, rect->clip_x, rect->clip_y, rect->clip_w, rect->clip_h);
    const rt_status status = engine_idle_tick(instance);
    // The tick may have replaced the display's context; restore the clip on
    // whatever display the instance holds now.
    if (instance->gfx_ref != nullptr) {
        image_set_clip(&instance->gfx_ref->surface, cx, cy, cw, ch);
    }
    return status;
}

void engine_drop_display_list(EngineInstance *instance) {
    if (instance != nullptr) {
        display_list_drop(instance->player_ref);
    }
}

}  // namespace rt

rt_status engine_get_page_geometry(EngineHandle handle, int32_t page, PageGeometry *geometry) {
    EngineInstance *instance = rt::engine_of(handle);
    if (instance == nullptr || geometry == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    if (page == -1) {
        page = engine_current_page(handle) + 1;
    }
    if (page <= 0) {
        return STATUS_RANGE;
    }
    geometry->width = geometry->height = 0;
    geometry->origin_x = geometry->origin_y = 0;
    geometry->clip_x = geometry->clip_y = geometry->clip_w = geometry->clip_h = 0;
    const uint32_t index = static_cast<uint32_t>(page - 1);
    // Each value is stored as soon as it is read, so a short value block
    // still gives what it holds; left and top come before right and bottom.
    static constexpr uint32_t kOrder[] = {3, 4, 1, 2, 7, 6, 5, 8};
    uint32_t value[9] = {};
    for (uint32_t number : kOrder) {
        if (rt_status status = names_pq_value(instance, index, number, &value[number])) {
            return status;
        }
        store_geometry(geometry, number, value);
    }
    return STATUS_OK;
}

void engine_set_resolver(EngineHandle handle, rt_word context, EngineResolver resolver) {
    if (EngineInstance *instance = rt::engine_of(handle)) {
        instance->resolver_context = context;
        instance->resolver = resolver;
    }
}
