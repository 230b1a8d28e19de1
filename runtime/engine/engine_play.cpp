#include "engine/engine_play.h"

#include "engine/engine_internal.h"
#include "engine/engine_step.h"
#include "engine/player.h"
#include "graphics/raster.h"

namespace {

using rt::engine_of;

// Successful idle frames between two housekeeping runs, exclusive: the
// 21st one runs it.
constexpr int32_t kIdleFramesPerCleanup = 20;

// Rewrites only the PLAYER_PLAYING bit and keeps the player's other flags. It does not touch
// play_state, so callers set that themselves to keep the two in agreement.
void set_playing(EngineInstance *instance, bool on) {
    PlayerRec *player = instance->player_ref;
    const uint32_t flags = player_flags(player);
    player_set_flags(player, on ? flags | PLAYER_PLAYING : flags & ~uint32_t{PLAYER_PLAYING});
}

// Steps an embedder asks for. From inside the engine they would run the
// queues being processed a second time, so they do nothing there.
rt_status embedder_step(EngineHandle handle, int32_t amount, uint32_t mode) {
    rt::EngineGuard guard(handle);
    if (guard.instance() == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    if (!guard.outermost()) {
        return STATUS_OK;
    }
    return rt::engine_step(handle, amount, mode, 0);
}

// The display image, or null without instance or graphics context.
ImageRec *display_of(EngineHandle handle) {
    EngineInstance *instance = engine_of(handle);
    return instance != nullptr && instance->gfx_ref != nullptr ? &instance->gfx_ref->surface : nullptr;
}

}  // namespace

namespace rt {

rt_status engine_idle_tick(EngineInstance *instance) {
    if (instance->play_state == PLAY_STOPPED) {
        return STATUS_OK;
    }
    PluginHead *device = instance->output_device;
    if (auto tick = plugin_fn<op::DeviceTick>(device)) {
        tick(device);
    }
    const rt_status status = player_step(instance->player_ref);
    if (status == STATUS_OK) {
        instance->idle_ticks += 1;
        if (instance->idle_ticks > kIdleFramesPerCleanup) {
            player_cleanup(instance->player_ref);
            instance->idle_ticks = 0;
        }
    }
    return status;
}

}  // namespace rt

rt_status engine_start(EngineHandle handle) {
    rt::EngineGuard guard(handle);
    EngineInstance *instance = guard.instance();
    if (instance == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    if (!guard.outermost()) {
        return STATUS_OK;
    }
    const uint32_t earlier = instance->play_state;
    instance->play_state = PLAY_RUNNING;
    set_playing(instance, true);
    const rt_status status = rt::engine_step(handle, 0, rt::STEP_SEEK_SKIP, 0);
    if (status != STATUS_OK) {
        instance->play_state = earlier;
        // The flag follows the state put back: a start that fails while
        // already running keeps drawing.
        set_playing(instance, earlier == PLAY_RUNNING);
    }
    return status;
}

rt_status engine_pause(EngineHandle handle) {
    EngineInstance *instance = engine_of(handle);
    if (instance == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    // Only a running engine may become paused. If a stopped or ended one did, engine_resume could
    // set it running without the seek to time 0 that engine_start makes.
    if (instance->play_state == PLAY_RUNNING) {
        instance->play_state = PLAY_PAUSED;
        set_playing(instance, false);
    }
    return STATUS_OK;
}

rt_status engine_resume(EngineHandle handle) {
    EngineInstance *instance = engine_of(handle);
    if (instance == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    if (instance->play_state == PLAY_PAUSED) {
        instance->play_state = PLAY_RUNNING;
        set_playing(instance, true);
    }
    return STATUS_OK;
}

rt_status engine_stop(EngineHandle handle) {
    EngineInstance *instance = engine_of(handle);
    if (instance == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    instance->play_state = PLAY_STOPPED;
    set_playing(instance, false);
    return STATUS_OK;
}

int engine_is_ended(EngineHandle handle) {
    EngineInstance *instance = engine_of(handle);
    // A missing instance counts as ended, so a loop that runs until the end also finishes on a
    // dead handle. Stopped and paused do not count.
    return instance == nullptr || instance->play_state == PLAY_ENDED;
}

rt_status engine_seek(EngineHandle handle, int32_t time) {
    return embedder_step(handle, time, rt::STEP_SEEK);
}

rt_status engine_advance(EngineHandle handle, int32_t amount) {
    return embedder_step(handle, amount, rt::STEP_ADVANCE);
}

rt_status engine_idle(EngineHandle handle) {
    rt::EngineGuard guard(handle);
    if (!guard.outermost()) {
        return STATUS_BAD_ARGUMENT;
    }
    return rt::engine_idle_tick(guard.instance());
}

int32_t engine_current_page(EngineHandle handle) {
    EngineInstance *instance = engine_of(handle);
    PlayerRec *player = instance != nullptr ? instance->player_ref : nullptr;
    // Also covers a null player, which is passed on as it is; player->page is read only once a
    // current page is known to exist.
    if (player_current_page(player) == nullptr) {
        return -1;
    }
    return static_cast<int32_t>(player->page);
}

uint32_t engine_page_count(EngineHandle handle) {
    EngineInstance *instance = engine_of(handle);
    PlayerRec *player = instance != nullptr ? instance->player_ref : nullptr;
    return player != nullptr ? root_node_child_count(player->root) : 0;
}

rt_status engine_set_page(EngineHandle handle, int32_t index) {
    rt::EngineGuard guard(handle);
    EngineInstance *instance = guard.instance();
    // A frame walks the page it began with; a switch would release the
    // images its display list shows.
    if (instance == nullptr || guard.in_frame()) {
        return STATUS_BAD_ARGUMENT;
    }
    rt::engine_switch_page(instance, index);
    rt::engine_tell_page_changed(instance);
    return player_set_page(instance->player_ref, index);
}

void engine_set_render_target(EngineHandle handle, uint32_t format, uint32_t width, uint32_t height, int32_t pitch,
                              void *pixels) {
    rt::EngineGuard guard(handle);
    ImageRec *display = display_of(handle);
    if (display == nullptr) {
        return;
    }
    image_set_format(display, format);
    image_set_pixels(display, width, height, pitch, pixels);
    // A clip set for an earlier, larger target would reach past this one.
    rt::clamp_surface_clip(display);
    PluginHead *device = (*handle)->output_device;
    if (auto set_buffer = rt::plugin_fn<rt::op::DeviceSetBuffer>(device)) {
        set_buffer(device, pixels);
    }
}

void engine_set_clip(EngineHandle handle, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (ImageRec *display = display_of(handle)) {
        image_set_clip(display, x, y, width, height);
        // The caller's rectangle is stored first and then cut in place, so the part outside the
        // image is lost and does not return when a larger target is set later.
        rt::clamp_surface_clip(display);
    }
}

void engine_set_origin(EngineHandle handle, int32_t x, int32_t y) {
    if (ImageRec *display = display_of(handle)) {
        image_set_origin(display, x, y);
    }
}

void engine_clear_render_target(EngineHandle handle) {
    if (ImageRec *display = display_of(handle)) {
        image_set_format(display, 0);
        image_set_pixels(display, 0, 0, 0, nullptr);
        // An empty clip already lies inside an image of no size, so no clamping is needed. The
        // display origin keeps its value.
        image_set_clip(display, 0, 0, 0, 0);
    }
}
