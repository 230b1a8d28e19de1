// The plug-ins and callbacks the whole-engine fuzz target gives its engine,
// as a host would: a key source, a font engine, an image decoder of the
// stand-in format below, the three kind handlers, a script engine, a
// resource reader, a command sink, a resource registry and an output
// device; on request a render hook and the two frame hooks; and the
// embedder's callbacks (user callbacks, event hook, abort poll, dirty hook)
// and the extra plug-in.
//
// They are kept here together so that every call out of the engine passes
// one point: each operation first tells the call-out hook which call it is,
// then does its own small work. The hook is null unless the target's
// re-entrant mode (play_reentry.h) sets it to call back into the engine at
// the calls its input picks.
//
// Stand-in image files: "\x89PNG" (PNG) or "\xFF\xD8\xFF\xE0" (JPEG), u16
// width, u16 height, then width x height RGB565 pixels, little-endian.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "runtime.h"

namespace fuzz::play {

// Every call out of the engine the doubles serve.
enum class Call : uint8_t {
    KeyTranslate,
    FontSelect,
    FontMeasureLine,
    FontDrawLine,
    FontMeasureBox,
    FontDrawBox,
    DecoderInit,
    DecoderClose,
    DecoderDecode,
    DecoderLastError,
    KindInit,
    KindClose,
    KindDecode,
    KindRelease,
    KindLoad,
    KindDraw,
    KindNodeNotice,
    ScriptInit,
    ScriptContentLoaded,
    ScriptLoadHandler,
    ScriptRunHandler,
    ScriptPoll,
    ScriptGetVariable,
    ScriptSetVariable,
    ScriptCallInt,
    ScriptCall,
    ScriptClose,
    ScriptBind,
    ReaderOpen,
    ReaderClose,
    ReaderRead,
    ReaderSize,
    DeviceCommand,
    RegistryRegister,
    RegistryClose,
    RegistryRelease,
    RegistryReset,
    OutputCall,
    OutputSetBuffer,
    OutputTick,
    OutputClose,
    HookDrawImage,
    HookFillRect,
    HookDrawTransformed,
    HookCreateImage,
    HookPageChanged,
    HookNodeBegin,
    FrameHook,
    ExtraPlugin,
    UserCallback,
    EventHook,
    AbortPoll,
    DirtyHook,
    Count
};

// Told at the start of every call out of the engine, with the engine the
// doubles were installed in.
using CallOutHook = void (*)(void *context, EngineHandle handle, Call call);

// Which plug-ins the engine gets.
enum Fit : uint32_t {
    FIT_KEY_SOURCE = 0x01,
    FIT_FONT_ENGINE = 0x02,
    FIT_DECODER = 0x04,
    FIT_KIND_HANDLERS = 0x08,
    FIT_SCRIPT_ENGINE = 0x10,
    FIT_READER = 0x20,
    FIT_SERVICES = 0x40,  // command sink, resource registry, output device
    FIT_HOOKS = 0x80,     // render hook and frame hooks
    FIT_HOST = 0x7F       // what a host gives: everything but the hooks
};

// Answers the doubles give besides the plain ones.
enum Quirk : uint32_t {
    QUIRK_DECODE_WRONG_FORMAT = 0x01,  // decoded images come as 32-bit pixels
    QUIRK_KIND_DECODE_FAILS = 0x02,    // kind handlers answer STATUS_BAD_DATA
    QUIRK_FONT_FAILS = 0x04,           // select_font and the drawing fail
    QUIRK_SCRIPT_FAILS = 0x08,         // handlers fail to load; calls answer errors
    QUIRK_HOOK_DRAWS = 0x10,           // the render hook does the drawing itself
    QUIRK_HOOK_IMAGES = 0x20,          // the render hook hands out images to draw into
    QUIRK_SERVICES_FAIL = 0x40,        // output device, registry and frame hooks answer errors
    QUIRK_KEYS_UNKNOWN = 0x80          // the key source knows no key
};

class Plugins {
public:
    Plugins(uint32_t fit, uint32_t quirks);
    ~Plugins();
    Plugins(const Plugins &) = delete;
    Plugins &operator=(const Plugins &) = delete;

    // Puts the plug-ins into the engine's slots, as a host does before
    // engine_apply_plugins; answers the OR of the statuses.
    rt_status install(EngineHandle handle);
    // The callbacks and the extra plug-in, which engine_apply_plugins
    // resets, so a host sets them after it.
    void install_callbacks(EngineHandle handle);
    // Empties the slot of a plug-in type, or puts the double back.
    void refit(EngineHandle handle, uint32_t type, bool present);

    // A file the resource reader serves by name.
    void serve(const std::string &name, std::vector<uint8_t> bytes);

    CallOutHook hook = nullptr;
    void *hook_context = nullptr;

    // The abort poll answers 1 on poll number abort_at (0: never).
    uint32_t abort_at = 0;
    // What the dirty hook answers: -1 leaves it to the engine.
    int32_t dirty_answer = -1;
    // The event hook's answer: non-zero = handled.
    int32_t event_hook_answer = 0;

    // Bumped by a hook that replaces or clears the display: the font
    // engine then leaves the destination it was given undrawn, as its
    // pixels may be gone.
    uint32_t display_changes = 0;

    // Counters, for the target's own checks.
    uint32_t calls[static_cast<size_t>(Call::Count)] = {};
    bool file_open = false;  // the reader has a file open

    // The doubles' records start with the head, then the owner.
    struct Record {
        PluginHead head;
        Plugins *owner;
        PluginFn table[16];
    };
    struct Extra {
        ExtraPlugin head;
        Plugins *owner;
    };

    // Tells the hook of a call and counts it.
    void call_out(Call call);

    struct Script;
    struct Files;

    uint32_t fit;
    uint32_t quirks;
    EngineHandle handle = nullptr;
    Record key_source{}, font_engine{}, decoder{}, kind_c0{}, kind_44{}, kind_08{}, script_engine{}, reader{};
    Record command_sink{}, registry{}, output_device{}, render_hook{}, frame_pre{}, frame_post{};
    Extra extra{};
    PluginFn extra_table[EXTRA_SLOT_COUNT] = {};
    std::unique_ptr<Script> script;
    std::unique_ptr<Files> files;
    uint32_t polls = 0;
    std::vector<std::unique_ptr<uint8_t[]>> hook_blocks;  // what create_image handed out
};

// The owner of a record the engine hands back.
inline Plugins &owner_of(const PluginHead *head) {
    return *reinterpret_cast<const Plugins::Record *>(head)->owner;
}

// A stand-in image file of the decoder's format.
std::vector<uint8_t> stand_in_file(bool jpeg, uint32_t width, uint32_t height, uint32_t seed);

}  // namespace fuzz::play
