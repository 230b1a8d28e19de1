#include "quick_start.h"

#include <string.h>

/* The tick's frame. engine_render_frame repaints only the boxes it knows
 * changed; it does not see elements without an id appear, so a new page
 * or a new focus (which switches a widget's rows) is drawn whole with
 * engine_idle after it. The render frame runs on every tick all the same:
 * it learns each frame where the elements are. */
static rt_status draw_frame(QuickStart *qs) {
    EngineHandle engine = &qs->slot;
    const int32_t page = engine_current_page(engine);
    const int32_t focus = engine_focused_part(engine, -1, 0);
    int whole = qs->redraw_all || page != qs->page || focus != qs->focus;
    qs->page = page;
    qs->focus = focus;
    qs->redraw_all = 0;

    rt_status status = engine_render_frame(engine, NULL);
    if (status == STATUS_NOT_FOUND || status == STATUS_BAD_ARGUMENT) {
        /* Nothing on the page to follow (no element with an id, or no
         * element table): every frame is drawn whole. */
        status = STATUS_OK;
        whole = 1;
    }
    if (status == STATUS_OK && whole) {
        status = engine_idle(engine);
    }
    return status;
}

rt_status quick_start_open(QuickStart *qs, Allocator *allocator, const QuickStartPlugins *plugins, const char *package,
                           uint16_t *pixels) {
    EngineHandle engine = &qs->slot;
    qs->slot = NULL;
    qs->page = qs->focus = -1;
    qs->redraw_all = 1; /* the first frame is drawn whole */
    rt_status status = engine_create(engine, allocator);
    if (status != STATUS_OK) {
        return status;
    }
    /* Plug-ins first; engine_apply_plugins initialises and binds them (and
     * resets callbacks and hooks, which are set after it). */
    engine_set_plugin(engine, PLUGIN_IMAGE_DECODER, plugins->image_decoder);
    engine_set_plugin(engine, PLUGIN_FONT_ENGINE, plugins->font_engine);
    engine_set_plugin(engine, PLUGIN_RESOURCE_READER, plugins->resource_reader);
    status = engine_apply_plugins(engine, 0);
    if (status == STATUS_OK) {
        engine_set_render_target(engine, PF_RGB565, QUICK_START_WIDTH, QUICK_START_HEIGHT, QUICK_START_WIDTH, pixels);
        engine_set_clip(engine, 0, 0, QUICK_START_WIDTH, QUICK_START_HEIGHT);
        status = engine_load_file(engine, (uint32_t)strlen(package), package);
    }
    if (status == STATUS_OK) {
        status = engine_start(engine);
    }
    if (status == STATUS_OK) {
        status = draw_frame(qs);
    }
    if (status != STATUS_OK) {
        quick_start_close(qs);
    }
    return status;
}

rt_status quick_start_tick(QuickStart *qs, int32_t milliseconds) {
    const rt_status status = engine_advance(&qs->slot, milliseconds);
    return status != STATUS_OK ? status : draw_frame(qs);
}

void quick_start_close(QuickStart *qs) {
    EngineHandle engine = &qs->slot;
    engine_stop(engine);
    engine_unload(engine);
    engine_destroy(engine);
}
