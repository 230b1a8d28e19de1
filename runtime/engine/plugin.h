/* The plug-in contract: what the runtime calls on the plug-ins an embedding
 * application supplies, with which arguments, and what it relies on in the
 * answers. Plug-ins are handed to an engine by type number
 * (engine_set_plugin); the runtime itself supplies only the built-in event
 * listener and the default frame handler.
 *
 * Every plug-in record begins with a PluginHead, whose last field points to
 * the record's operation table: an array of function pointers indexed by
 * slot (slot k at byte 4k on the real platform). A null entry means the
 * operation is absent. Every operation receives the plug-in record first.
 *
 * A table must have room for every slot of its type (the *_SLOT_COUNT
 * constants); entries of operations a plug-in does not offer stay null. An
 * entry is stored as a PluginFn and called through the slot's own function
 * type below, so a table is filled with casts:
 *
 *     static PluginFn ops[FONT_ENGINE_SLOT_COUNT] = {
 *         [FONT_ENGINE_MEASURE_LINE] = (PluginFn)my_measure_line,
 *         [FONT_ENGINE_SELECT_FONT] = (PluginFn)my_select_font,
 *     };
 *
 * The runtime reaches every operation through plugin_op and tests it for
 * presence before each call, also the ones a plug-in of the type must offer:
 * an absent operation is skipped as the caller's rules for absent operations
 * say. The runtime keeps no other state of a plug-in and never frees a
 * plug-in record. Statuses are the 16-bit runtime statuses of status.h. */
#ifndef RT_ENGINE_PLUGIN_H
#define RT_ENGINE_PLUGIN_H

#include "engine/font_rec.h"
#include "engine/status.h"
#include "graphics/image.h"

RT_BEGIN_DECLS

/* Records the contract refers to; each is defined by its own header. */
struct PlayerRec;
struct GfxContext;
struct EngineInstance;
struct ResourceNode;
struct RootNode;
struct PageNode;
struct ItemNode;
struct ElementNode;
struct StateNode;
struct LayerNode;

/* A caller-owned slot holding the engine instance (or null). Plug-ins that
 * keep the handle see the instance go when the slot is nulled. */
typedef struct EngineInstance **EngineHandle;

/* The type every table entry is stored as. */
typedef void (*PluginFn)(void);

/* Players one plug-in record can serve. */
#define PLUGIN_PLAYER_MAX 10

/* The start of every plug-in and handler record. The player list is
 * PLUGIN_PLAYER_MAX pointers, allocated when the first player attaches and
 * null before; entries beyond count are null. */
typedef struct PluginHead {
    uint32_t count;             /* players attached */
    struct PlayerRec **players; /* the player list, or null */
    const PluginFn *ops;        /* the operation table */
} PluginHead;

RT_LAYOUT_SIZE(PluginHead, 12);
RT_LAYOUT_OFFSET(PluginHead, count, 0);
RT_LAYOUT_OFFSET(PluginHead, players, 4);
RT_LAYOUT_OFFSET(PluginHead, ops, 8);
RT_LAYOUT_SIZE(PluginFn, 4);

/* The operation in the given slot of the record's table; null when the
 * record, its table pointer or the slot is null. The slot must lie within
 * the table of the record's type. */
RT_API PluginFn plugin_op(const PluginHead *record, uint32_t slot);

/* Plug-in types, by the number given to engine_set_plugin. */
enum {
    PLUGIN_COMMAND_SINK = 1,
    PLUGIN_KEY_SOURCE = 2,
    PLUGIN_FONT_ENGINE = 3,
    PLUGIN_RESOURCE_REGISTRY = 4,
    PLUGIN_EVENT_SINK = 5,
    PLUGIN_RENDER_HOOK = 6,
    PLUGIN_IMAGE_DECODER = 7,
    PLUGIN_KIND_C0 = 8,
    PLUGIN_KIND_44 = 9,
    PLUGIN_KIND_08 = 10,
    PLUGIN_RESOURCE_READER = 11,
    PLUGIN_OUTPUT_DEVICE = 12,
    PLUGIN_SCRIPT_ENGINE = 13,
    PLUGIN_FRAME_HOOK_PRE = 30,
    PLUGIN_FRAME_HOOK_POST = 31
};

/* ---- Type 1, CommandSink: player slot and engine slot. ---------------- */

enum {
    /* (sink, code, 0): code is the low 16 bits of a device-command navigation
     * event or the argument of engine_device_command. Answer unused. */
    COMMAND_SINK_DEVICE_COMMAND = 2,
    COMMAND_SINK_SLOT_COUNT = 3
};
typedef rt_status (*CommandSinkDeviceCommandFn)(PluginHead *sink, uint32_t code, rt_word zero);

/* ---- Type 2, KeySource. ------------------------------------------------ */

enum {
    /* (source, high byte, low byte): the key index + 1 in the low byte of the
     * answer, 0 = not a key; bits 8-15 reach the posted event. A source
     * without it translates no key. */
    KEY_SOURCE_TRANSLATE_KEY = 3,
    KEY_SOURCE_SLOT_COUNT = 4
};
typedef uint32_t (*KeySourceTranslateKeyFn)(PluginHead *source, uint32_t high, uint32_t low);

/* ---- Type 3, FontEngine: player slot, called by the frame handler. ---- */

enum {
    FONT_ENGINE_MEASURE_LINE = 0, /* width in pixels of one line */
    FONT_ENGINE_DRAW_LINE = 3,    /* status; bit 0x80 counts as success */
    FONT_ENGINE_SELECT_FONT = 5,  /* fills the FontRec; status, bit 0x80 counts as success */
    FONT_ENGINE_DRAW_BOX = 6,     /* a value; negative = error */
    FONT_ENGINE_MEASURE_BOX = 7,  /* the laid-out height; negative = error */
    FONT_ENGINE_SLOT_COUNT = 8
};
typedef int32_t (*FontEngineMeasureLineFn)(PluginHead *engine, FontRec *font, uint32_t length, const uint8_t *bytes);
typedef rt_status (*FontEngineDrawLineFn)(PluginHead *engine, FontRec *font, uint32_t length, const uint8_t *bytes,
                                          int32_t x, int32_t y, ImageRec *destination);
typedef rt_status (*FontEngineSelectFontFn)(PluginHead *engine, FontRec *font, uint32_t font_id);
typedef int32_t (*FontEngineDrawBoxFn)(PluginHead *engine, FontRec *font, uint32_t length, const uint8_t *bytes,
                                       int32_t x, int32_t y, int32_t width, int32_t height, uint32_t alignment,
                                       ImageRec *destination);
typedef int32_t (*FontEngineMeasureBoxFn)(PluginHead *engine, FontRec *font, uint32_t length, const uint8_t *bytes,
                                          int32_t width, int32_t height, uint32_t alignment);

/* ---- Type 4, ResourceRegistry: player slot. --------------------------- */

enum {
    RESOURCE_REGISTRY_REGISTER = 2, /* (registry, length, bytes): a 16-bit id, 0 = none */
    RESOURCE_REGISTRY_CLOSE = 3,    /* (registry, 0) when its last player is destroyed */
    RESOURCE_REGISTRY_RELEASE = 6,  /* (registry, id) for each cached id at housekeeping */
    RESOURCE_REGISTRY_RESET = 9,    /* (registry, 0) on the control events quit and reset */
    RESOURCE_REGISTRY_SLOT_COUNT = 10
};
typedef int16_t (*ResourceRegistryRegisterFn)(PluginHead *registry, uint32_t length, const uint8_t *bytes);
typedef rt_status (*ResourceRegistryCloseFn)(PluginHead *registry, rt_word zero);
typedef rt_status (*ResourceRegistryReleaseFn)(PluginHead *registry, int16_t id);
typedef rt_status (*ResourceRegistryResetFn)(PluginHead *registry, rt_word zero);

/* ---- Type 5, EventSink: player slot; default the built-in listener. ---
 * The runtime uses none of the answers. */

enum {
    EVENT_SINK_KEY_PRESS = 0,            /* (sink, player or null, key source, (high << 8) | low) */
    EVENT_SINK_KEY_RELEASE = 1,          /* the same */
    EVENT_SINK_KIND08_NOTICE = 2,        /* (sink, player, plug-in, a, b) */
    EVENT_SINK_KIND08_NOTICE3 = 3,       /* (sink, player, plug-in, a, b, c) */
    EVENT_SINK_COMMAND_NOTICE = 4,       /* (sink, player, plug-in, a, b, c, d) */
    EVENT_SINK_REGISTRY_NOTICE = 5,      /* (sink, player, plug-in, a, b, c, d) */
    EVENT_SINK_FRAME_NOTICE = 6,         /* (sink, player, frame handler, a, b) */
    EVENT_SINK_FRAME_NOTICE3 = 7,        /* (sink, player, frame handler, a, b, c) */
    EVENT_SINK_ON_EVENT = 8,             /* (sink, player, layer, event id): every posted or queued event */
    EVENT_SINK_ON_CONTROL_EVENT = 9,     /* the same, after slot 8, for queue 3 */
    EVENT_SINK_ON_NAVIGATION_EVENT = 10, /* queue 2 */
    EVENT_SINK_ON_KEY_EVENT = 11,        /* queue 1 */
    EVENT_SINK_ON_CONTENT_EVENT = 12,    /* queue 0 */
    EVENT_SINK_SLOT_COUNT = 13
};
typedef rt_status (*EventSinkKeyFn)(PluginHead *sink, struct PlayerRec *player, PluginHead *key_source, uint32_t code);
typedef rt_status (*EventSinkNotice2Fn)(PluginHead *sink, struct PlayerRec *player, PluginHead *plugin, rt_word a,
                                        rt_word b);
typedef rt_status (*EventSinkNotice3Fn)(PluginHead *sink, struct PlayerRec *player, PluginHead *plugin, rt_word a,
                                        rt_word b, rt_word c);
typedef rt_status (*EventSinkNotice4Fn)(PluginHead *sink, struct PlayerRec *player, PluginHead *plugin, rt_word a,
                                        rt_word b, rt_word c, rt_word d);
typedef rt_status (*EventSinkEventFn)(PluginHead *sink, struct PlayerRec *player, struct LayerNode *layer,
                                      uint32_t event_id);

/* ---- Type 6, RenderHook: set into the graphics context. ---------------
 * Offered each drawing job first. Slots 0-2 answer 0 when the hook has done
 * the job, exactly STATUS_UNSUPPORTED (0x80) when the software renderer
 * should do it, and any other status as a failure that the drawing entry
 * returns unchanged. The key word is the context's colour-key word; the
 * context is passed last. */

enum {
    /* (hook, key word, x, y, image, mask or null, alpha 0-255, context) */
    RENDER_HOOK_DRAW_IMAGE = 0,
    /* (hook, key word, x, y, w, h, ARGB colour, context) */
    RENDER_HOOK_FILL_RECT = 1,
    /* (hook, key word, x, y, scale x, scale y, angle, image, mask or null,
     *  global alpha << 24 | background RGB, context); scales 4.12, the angle
     *  in 4096ths of a turn */
    RENDER_HOOK_DRAW_TRANSFORMED = 2,
    /* (hook, pixel format, 1 for a generated mask or 0 for a transform
     *  target, width, height): an ImageRec or null. Images it returns stay
     *  the hook's; the runtime never frees them. */
    RENDER_HOOK_CREATE_IMAGE = 3,
    /* (hook, 0) after every page switch and at unload. Answer unused. */
    RENDER_HOOK_PAGE_CHANGED = 4,
    /* (hook, 1, node tag) before each display node is drawn. Answer unused. */
    RENDER_HOOK_NODE_BEGIN = 5,
    RENDER_HOOK_SLOT_COUNT = 6
};
typedef rt_status (*RenderHookDrawImageFn)(PluginHead *hook, uint32_t key, int32_t x, int32_t y, const ImageRec *image,
                                           const ImageRec *mask, uint32_t alpha, struct GfxContext *context);
typedef rt_status (*RenderHookFillRectFn)(PluginHead *hook, uint32_t key, int32_t x, int32_t y, int32_t w, int32_t h,
                                          uint32_t colour, struct GfxContext *context);
typedef rt_status (*RenderHookDrawTransformedFn)(PluginHead *hook, uint32_t key, int32_t x, int32_t y, int32_t scale_x,
                                                 int32_t scale_y, int32_t angle, const ImageRec *image,
                                                 const ImageRec *mask, uint32_t alpha_background,
                                                 struct GfxContext *context);
typedef ImageRec *(*RenderHookCreateImageFn)(PluginHead *hook, uint32_t format, uint32_t is_mask, uint32_t width,
                                             uint32_t height);
typedef rt_status (*RenderHookPageChangedFn)(PluginHead *hook, rt_word zero);
typedef rt_status (*RenderHookNodeBeginFn)(PluginHead *hook, uint32_t one, int32_t tag);

/* ---- Type 7, ImageDecoder: player slot. -------------------------------
 * Decoded images and their pixels are allocated with the given allocator and
 * belong to the caller: the record (from image_create) and the pixel buffer
 * are separate blocks, and the decoder keeps no pointer to either. The frame
 * handler accepts RGB565 results only and takes the pixel buffer over as the
 * resource's own bytes (graphics/resource_prep.h). */

enum {
    DECODER_INIT = 0,             /* (decoder, init argument, 0, 0): status, at plug-in application */
    DECODER_CLOSE = 1,            /* (decoder), at engine destroy */
    DECODER_DECODE_JPEG = 2,      /* (decoder, allocator, length, bytes): ImageRec or null */
    DECODER_DECODE_PNG = 3,       /* the same */
    DECODER_LAST_ERROR = 6,       /* status of the last failed decode; 0 reads as STATUS_NULL_NODE */
    DECODER_DECODE_PNG_ALPHA = 7, /* (..., out alpha ImageRec): the RGB565 ImageRec or null */
    DECODER_SLOT_COUNT = 8
};
typedef rt_status (*DecoderInitFn)(PluginHead *decoder, rt_word argument, rt_word zero1, rt_word zero2);
typedef rt_status (*DecoderCloseFn)(PluginHead *decoder);
typedef ImageRec *(*DecoderDecodeFn)(PluginHead *decoder, Allocator *allocator, uint32_t length, const uint8_t *bytes);
typedef rt_status (*DecoderLastErrorFn)(PluginHead *decoder);
typedef ImageRec *(*DecoderDecodePngAlphaFn)(PluginHead *decoder, Allocator *allocator, uint32_t length,
                                             const uint8_t *bytes, ImageRec **alpha);

/* ---- Types 8, 9, 10: KindC0Handler, Kind44Handler, Kind08Handler. -----
 * Player slots for the resource classes 0xC0xx, 0x44xx and 0x08xx; the three
 * share one slot layout. Decoded data a handler produces begins with a
 * KindDataHead naming that handler, through which a resource node hands the
 * block back to slot 3. */

enum {
    KIND_HANDLER_INIT = 0,  /* (handler, init argument); Kind08: (handler, argument, EngineHandle) */
    KIND_HANDLER_CLOSE = 1, /* (handler), at engine destroy */
    /* (handler, resource kind, length, bytes, out status): decoded data, or
     * null with a status. Used only when slot 3 exists too. */
    KIND_HANDLER_DECODE = 2,
    KIND_HANDLER_RELEASE = 3,       /* (handler, resource kind, decoded data) */
    KIND_HANDLER_LOAD = 4,          /* (handler, descriptor, n, data): status */
    KIND_HANDLER_DRAW = 5,          /* (handler, graphics context, descriptor): status */
    KIND08_HANDLER_NODE_NOTICE = 6, /* Kind08 only: (handler, 1, node tag) before each of its nodes is drawn */
    KIND_HANDLER_SLOT_COUNT = 7
};
typedef struct KindDataHead {
    PluginHead *handler; /* the handler that decoded the block */
} KindDataHead;
RT_LAYOUT_SIZE(KindDataHead, 4);
RT_LAYOUT_OFFSET(KindDataHead, handler, 0);

typedef rt_status (*KindHandlerInitFn)(PluginHead *handler, rt_word argument);
typedef rt_status (*Kind08HandlerInitFn)(PluginHead *handler, rt_word argument, EngineHandle engine);
typedef rt_status (*KindHandlerCloseFn)(PluginHead *handler);
typedef void *(*KindHandlerDecodeFn)(PluginHead *handler, uint32_t kind, uint32_t length, const uint8_t *bytes,
                                     rt_status *status);
typedef rt_status (*KindHandlerReleaseFn)(PluginHead *handler, uint32_t kind, void *data);
typedef rt_status (*KindHandlerLoadFn)(PluginHead *handler, void *descriptor, uint32_t count, const void *data);
typedef rt_status (*KindHandlerDrawFn)(PluginHead *handler, struct GfxContext *context, void *descriptor);
typedef rt_status (*Kind08HandlerNodeNoticeFn)(PluginHead *handler, uint32_t one, int32_t tag);

/* ---- Type 11, ResourceReader: engine slot. ----------------------------
 * A reader lacking any of the four operations cannot read: a named read
 * answers STATUS_BAD_ARGUMENT. */

enum {
    READER_OPEN = 0,  /* (reader, name length, name, 1): 0, else the status the read answers */
    READER_CLOSE = 1, /* (reader), after every successful open */
    READER_READ = 4,  /* (reader, n, buffer): bytes read; anything but n is bad data */
    READER_SIZE = 6,  /* (reader): size in bytes; 0 is bad data */
    READER_SLOT_COUNT = 7
};
typedef rt_status (*ReaderOpenFn)(PluginHead *reader, uint32_t name_length, const char *name, uint32_t mode);
typedef rt_status (*ReaderCloseFn)(PluginHead *reader);
typedef uint32_t (*ReaderReadFn)(PluginHead *reader, uint32_t n, void *buffer);
typedef uint32_t (*ReaderSizeFn)(PluginHead *reader);

/* ---- Type 12, OutputDevice: engine slot. ------------------------------ */

enum {
    OUTPUT_DEVICE_CALL = 0,       /* (device, a, EngineHandle, b, c): status, for engine_output_call */
    OUTPUT_DEVICE_SET_BUFFER = 1, /* (device, pixel buffer) at every engine_set_render_target */
    OUTPUT_DEVICE_TICK = 2,       /* (device) at the start of every idle frame while not stopped */
    OUTPUT_DEVICE_CLOSE = 3,      /* (device) at engine destroy */
    OUTPUT_DEVICE_SLOT_COUNT = 4
};
typedef rt_status (*OutputDeviceCallFn)(PluginHead *device, rt_word a, EngineHandle engine, rt_word b, rt_word c);
typedef rt_status (*OutputDeviceSetBufferFn)(PluginHead *device, void *pixels);
typedef rt_status (*OutputDeviceTickFn)(PluginHead *device);
typedef rt_status (*OutputDeviceCloseFn)(PluginHead *device);

/* ---- Type 13, ScriptEngine: engine slot. ------------------------------
 * The engine calls SCRIPT_ENGINE_BIND (engine, handle), when present, before
 * each of slots 2-8 and before the close at engine destroy. The statuses of
 * content_loaded, poll and of a key handler's load and run are mapped before
 * use: 0 stays 0, an odd status becomes STATUS_NO_MEMORY, any other
 * STATUS_BAD_DATA. */

enum {
    SCRIPT_ENGINE_INIT = 0,           /* (engine, init argument, EngineHandle): status */
    SCRIPT_ENGINE_CONTENT_LOADED = 1, /* (engine, EngineHandle): after a load with a name table */
    SCRIPT_ENGINE_LOAD_HANDLER = 2,   /* (engine, length, code bytes): status */
    SCRIPT_ENGINE_RUN_HANDLER = 3,    /* (engine, key or 0, a, b, c, d, e): status */
    SCRIPT_ENGINE_POLL = 4,           /* (engine): once per step while a name table is loaded */
    SCRIPT_ENGINE_GET_VARIABLE = 5,   /* (engine, name length, name): the value */
    SCRIPT_ENGINE_SET_VARIABLE = 6,   /* (engine, name length, name, value): status */
    SCRIPT_ENGINE_CALL_INT = 7,       /* (engine, a, b, c, d): an integer */
    SCRIPT_ENGINE_CALL = 8,           /* (engine, a, b, c, d): status */
    SCRIPT_ENGINE_CLOSE = 9,          /* (engine) at unload and at engine destroy: may come twice */
    SCRIPT_ENGINE_BIND = 10,          /* (engine, EngineHandle) */
    SCRIPT_ENGINE_SLOT_COUNT = 11
};
typedef rt_status (*ScriptEngineInitFn)(PluginHead *engine, rt_word argument, EngineHandle handle);
typedef rt_status (*ScriptEngineHandleFn)(PluginHead *engine, EngineHandle handle); /* content_loaded, bind */
typedef rt_status (*ScriptEngineLoadHandlerFn)(PluginHead *engine, uint32_t length, const uint8_t *code);
typedef rt_status (*ScriptEngineRunHandlerFn)(PluginHead *engine, uint32_t key, rt_word a, rt_word b, rt_word c,
                                              rt_word d, rt_word e);
typedef rt_status (*ScriptEngineSimpleFn)(PluginHead *engine); /* poll, close */
typedef int32_t (*ScriptEngineGetVariableFn)(PluginHead *engine, uint32_t name_length, const char *name);
typedef rt_status (*ScriptEngineSetVariableFn)(PluginHead *engine, uint32_t name_length, const char *name,
                                               int32_t value);
typedef int32_t (*ScriptEngineCallIntFn)(PluginHead *engine, rt_word a, rt_word b, rt_word c, rt_word d);
typedef rt_status (*ScriptEngineCallFn)(PluginHead *engine, rt_word a, rt_word b, rt_word c, rt_word d);

/* ---- The frame handler's table; types 30 and 31 share it. -------------
 * The player reports each frame's walk to its frame handler through these
 * slots; each answers a status unless noted, and a null slot is skipped.
 * FrameHookPre and FrameHookPost records (types 30, 31) have tables of the
 * same shape: slot k (0-7) is called with the hook record followed by the
 * arguments of the frame handler's slot k, before (30) or after (31) the
 * handler's own operation, and the answers are ORed into its status. */

enum {
    FRAME_HANDLER_PREPARE_RESOURCE = 0,   /* (handler, ResourceNode) */
    FRAME_HANDLER_END_FRAME = 2,          /* (handler, player) */
    FRAME_HANDLER_ENTER_ROOT = 3,         /* (handler, player, RootNode) */
    FRAME_HANDLER_ENTER_PAGE = 4,         /* (handler, player, PageNode) */
    FRAME_HANDLER_ENTER_ITEM = 5,         /* (handler, player, ItemNode) */
    FRAME_HANDLER_ENTER_PART = 6,         /* (handler, player, ItemNode, part index, the part's StateNode) */
    FRAME_HANDLER_DRAW_NODE = 7,          /* (handler, player, ItemNode, ElementNode) */
    FRAME_HANDLER_BEGIN_FRAME = 8,        /* (handler, mode, 0, 0) */
    FRAME_HANDLER_SET_IMAGE_DECODER = 11, /* (handler, ImageDecoder); no result */
    FRAME_HANDLER_IMAGE_DECODER = 12,     /* (handler): the ImageDecoder */
    FRAME_HANDLER_SLOT_COUNT = 13,
    /* Slots 0 to FRAME_HOOK_SLOT_COUNT - 1 are the ones frame hooks wrap. */
    FRAME_HOOK_SLOT_COUNT = 8
};
/* A frame handler's table (slots 1, 9 and 10 are reserved and null). */
typedef PluginFn FrameHandlerOps[FRAME_HANDLER_SLOT_COUNT];
RT_LAYOUT_SIZE(FrameHandlerOps, 52);

typedef rt_status (*FrameHandlerPrepareResourceFn)(PluginHead *handler, struct ResourceNode *resource);
typedef rt_status (*FrameHandlerEndFrameFn)(PluginHead *handler, struct PlayerRec *player);
typedef rt_status (*FrameHandlerEnterRootFn)(PluginHead *handler, struct PlayerRec *player, struct RootNode *root);
typedef rt_status (*FrameHandlerEnterPageFn)(PluginHead *handler, struct PlayerRec *player, struct PageNode *page);
typedef rt_status (*FrameHandlerEnterItemFn)(PluginHead *handler, struct PlayerRec *player, struct ItemNode *item);
typedef rt_status (*FrameHandlerEnterPartFn)(PluginHead *handler, struct PlayerRec *player, struct ItemNode *item,
                                             uint32_t part_index, struct StateNode *part);
typedef rt_status (*FrameHandlerDrawNodeFn)(PluginHead *handler, struct PlayerRec *player, struct ItemNode *item,
                                            struct ElementNode *element);
typedef rt_status (*FrameHandlerBeginFrameFn)(PluginHead *handler, uint32_t mode, rt_word zero1, rt_word zero2);
typedef void (*FrameHandlerSetImageDecoderFn)(PluginHead *handler, PluginHead *decoder);
typedef PluginHead *(*FrameHandlerImageDecoderFn)(PluginHead *handler);

RT_END_DECLS

#ifdef __cplusplus
namespace rt {

// One operation of the contract: its function type, its slot, and the size
// of the table it lives in. Callers name the operation once and get the slot
// and the type together, so a call can never pair one slot with another
// slot's arguments.
template <class Fn, uint32_t Slot, uint32_t TableSlots>
struct PluginOp {
    static_assert(Slot < TableSlots, "the slot lies outside its type's table");
    using Type = Fn;
    static constexpr uint32_t slot = Slot;
};

// The operation of a record, typed; null when it is absent.
template <class Op>
inline typename Op::Type plugin_fn(const PluginHead *record) {
    return reinterpret_cast<typename Op::Type>(plugin_op(record, Op::slot));
}

// Stores an operation into a table being filled (the default frame handler,
// the engine's forwarding table, test plug-ins).
template <class Op>
inline void plugin_set(PluginFn *table, typename Op::Type fn) {
    table[Op::slot] = reinterpret_cast<PluginFn>(fn);
}

// The status mapping the engine applies to what the script engine answers
// from content_loaded, poll and key handlers.
inline rt_status script_status_map(rt_status status) {
    if (status == STATUS_OK) {
        return STATUS_OK;
    }
    return (status & 1u) != 0 ? STATUS_NO_MEMORY : STATUS_BAD_DATA;
}

namespace op {

using CommandDeviceCommand = PluginOp<CommandSinkDeviceCommandFn, COMMAND_SINK_DEVICE_COMMAND, COMMAND_SINK_SLOT_COUNT>;

using KeyTranslate = PluginOp<KeySourceTranslateKeyFn, KEY_SOURCE_TRANSLATE_KEY, KEY_SOURCE_SLOT_COUNT>;

using FontMeasureLine = PluginOp<FontEngineMeasureLineFn, FONT_ENGINE_MEASURE_LINE, FONT_ENGINE_SLOT_COUNT>;
using FontDrawLine = PluginOp<FontEngineDrawLineFn, FONT_ENGINE_DRAW_LINE, FONT_ENGINE_SLOT_COUNT>;
using FontSelectFont = PluginOp<FontEngineSelectFontFn, FONT_ENGINE_SELECT_FONT, FONT_ENGINE_SLOT_COUNT>;
using FontDrawBox = PluginOp<FontEngineDrawBoxFn, FONT_ENGINE_DRAW_BOX, FONT_ENGINE_SLOT_COUNT>;
using FontMeasureBox = PluginOp<FontEngineMeasureBoxFn, FONT_ENGINE_MEASURE_BOX, FONT_ENGINE_SLOT_COUNT>;

using RegistryRegister = PluginOp<ResourceRegistryRegisterFn, RESOURCE_REGISTRY_REGISTER, RESOURCE_REGISTRY_SLOT_COUNT>;
using RegistryClose = PluginOp<ResourceRegistryCloseFn, RESOURCE_REGISTRY_CLOSE, RESOURCE_REGISTRY_SLOT_COUNT>;
using RegistryRelease = PluginOp<ResourceRegistryReleaseFn, RESOURCE_REGISTRY_RELEASE, RESOURCE_REGISTRY_SLOT_COUNT>;
using RegistryReset = PluginOp<ResourceRegistryResetFn, RESOURCE_REGISTRY_RESET, RESOURCE_REGISTRY_SLOT_COUNT>;

using SinkKeyPress = PluginOp<EventSinkKeyFn, EVENT_SINK_KEY_PRESS, EVENT_SINK_SLOT_COUNT>;
using SinkKeyRelease = PluginOp<EventSinkKeyFn, EVENT_SINK_KEY_RELEASE, EVENT_SINK_SLOT_COUNT>;
using SinkKind08Notice = PluginOp<EventSinkNotice2Fn, EVENT_SINK_KIND08_NOTICE, EVENT_SINK_SLOT_COUNT>;
using SinkKind08Notice3 = PluginOp<EventSinkNotice3Fn, EVENT_SINK_KIND08_NOTICE3, EVENT_SINK_SLOT_COUNT>;
using SinkCommandNotice = PluginOp<EventSinkNotice4Fn, EVENT_SINK_COMMAND_NOTICE, EVENT_SINK_SLOT_COUNT>;
using SinkRegistryNotice = PluginOp<EventSinkNotice4Fn, EVENT_SINK_REGISTRY_NOTICE, EVENT_SINK_SLOT_COUNT>;
using SinkFrameNotice = PluginOp<EventSinkNotice2Fn, EVENT_SINK_FRAME_NOTICE, EVENT_SINK_SLOT_COUNT>;
using SinkFrameNotice3 = PluginOp<EventSinkNotice3Fn, EVENT_SINK_FRAME_NOTICE3, EVENT_SINK_SLOT_COUNT>;
using SinkOnEvent = PluginOp<EventSinkEventFn, EVENT_SINK_ON_EVENT, EVENT_SINK_SLOT_COUNT>;
using SinkOnControlEvent = PluginOp<EventSinkEventFn, EVENT_SINK_ON_CONTROL_EVENT, EVENT_SINK_SLOT_COUNT>;
using SinkOnNavigationEvent = PluginOp<EventSinkEventFn, EVENT_SINK_ON_NAVIGATION_EVENT, EVENT_SINK_SLOT_COUNT>;
using SinkOnKeyEvent = PluginOp<EventSinkEventFn, EVENT_SINK_ON_KEY_EVENT, EVENT_SINK_SLOT_COUNT>;
using SinkOnContentEvent = PluginOp<EventSinkEventFn, EVENT_SINK_ON_CONTENT_EVENT, EVENT_SINK_SLOT_COUNT>;

using HookDrawImage = PluginOp<RenderHookDrawImageFn, RENDER_HOOK_DRAW_IMAGE, RENDER_HOOK_SLOT_COUNT>;
using HookFillRect = PluginOp<RenderHookFillRectFn, RENDER_HOOK_FILL_RECT, RENDER_HOOK_SLOT_COUNT>;
using HookDrawTransformed = PluginOp<RenderHookDrawTransformedFn, RENDER_HOOK_DRAW_TRANSFORMED, RENDER_HOOK_SLOT_COUNT>;
using HookCreateImage = PluginOp<RenderHookCreateImageFn, RENDER_HOOK_CREATE_IMAGE, RENDER_HOOK_SLOT_COUNT>;
using HookPageChanged = PluginOp<RenderHookPageChangedFn, RENDER_HOOK_PAGE_CHANGED, RENDER_HOOK_SLOT_COUNT>;
using HookNodeBegin = PluginOp<RenderHookNodeBeginFn, RENDER_HOOK_NODE_BEGIN, RENDER_HOOK_SLOT_COUNT>;

using DecoderInit = PluginOp<DecoderInitFn, DECODER_INIT, DECODER_SLOT_COUNT>;
using DecoderClose = PluginOp<DecoderCloseFn, DECODER_CLOSE, DECODER_SLOT_COUNT>;
using DecoderDecodeJpeg = PluginOp<DecoderDecodeFn, DECODER_DECODE_JPEG, DECODER_SLOT_COUNT>;
using DecoderDecodePng = PluginOp<DecoderDecodeFn, DECODER_DECODE_PNG, DECODER_SLOT_COUNT>;
using DecoderLastError = PluginOp<DecoderLastErrorFn, DECODER_LAST_ERROR, DECODER_SLOT_COUNT>;
using DecoderDecodePngAlpha = PluginOp<DecoderDecodePngAlphaFn, DECODER_DECODE_PNG_ALPHA, DECODER_SLOT_COUNT>;

using KindInit = PluginOp<KindHandlerInitFn, KIND_HANDLER_INIT, KIND_HANDLER_SLOT_COUNT>;
using Kind08Init = PluginOp<Kind08HandlerInitFn, KIND_HANDLER_INIT, KIND_HANDLER_SLOT_COUNT>;
using KindClose = PluginOp<KindHandlerCloseFn, KIND_HANDLER_CLOSE, KIND_HANDLER_SLOT_COUNT>;
using KindDecode = PluginOp<KindHandlerDecodeFn, KIND_HANDLER_DECODE, KIND_HANDLER_SLOT_COUNT>;
using KindRelease = PluginOp<KindHandlerReleaseFn, KIND_HANDLER_RELEASE, KIND_HANDLER_SLOT_COUNT>;
using KindLoad = PluginOp<KindHandlerLoadFn, KIND_HANDLER_LOAD, KIND_HANDLER_SLOT_COUNT>;
using KindDraw = PluginOp<KindHandlerDrawFn, KIND_HANDLER_DRAW, KIND_HANDLER_SLOT_COUNT>;
using Kind08NodeNotice = PluginOp<Kind08HandlerNodeNoticeFn, KIND08_HANDLER_NODE_NOTICE, KIND_HANDLER_SLOT_COUNT>;

using ReaderOpen = PluginOp<ReaderOpenFn, READER_OPEN, READER_SLOT_COUNT>;
using ReaderClose = PluginOp<ReaderCloseFn, READER_CLOSE, READER_SLOT_COUNT>;
using ReaderRead = PluginOp<ReaderReadFn, READER_READ, READER_SLOT_COUNT>;
using ReaderSize = PluginOp<ReaderSizeFn, READER_SIZE, READER_SLOT_COUNT>;

using DeviceCall = PluginOp<OutputDeviceCallFn, OUTPUT_DEVICE_CALL, OUTPUT_DEVICE_SLOT_COUNT>;
using DeviceSetBuffer = PluginOp<OutputDeviceSetBufferFn, OUTPUT_DEVICE_SET_BUFFER, OUTPUT_DEVICE_SLOT_COUNT>;
using DeviceTick = PluginOp<OutputDeviceTickFn, OUTPUT_DEVICE_TICK, OUTPUT_DEVICE_SLOT_COUNT>;
using DeviceClose = PluginOp<OutputDeviceCloseFn, OUTPUT_DEVICE_CLOSE, OUTPUT_DEVICE_SLOT_COUNT>;

using ScriptInit = PluginOp<ScriptEngineInitFn, SCRIPT_ENGINE_INIT, SCRIPT_ENGINE_SLOT_COUNT>;
using ScriptContentLoaded = PluginOp<ScriptEngineHandleFn, SCRIPT_ENGINE_CONTENT_LOADED, SCRIPT_ENGINE_SLOT_COUNT>;
using ScriptLoadHandler = PluginOp<ScriptEngineLoadHandlerFn, SCRIPT_ENGINE_LOAD_HANDLER, SCRIPT_ENGINE_SLOT_COUNT>;
using ScriptRunHandler = PluginOp<ScriptEngineRunHandlerFn, SCRIPT_ENGINE_RUN_HANDLER, SCRIPT_ENGINE_SLOT_COUNT>;
using ScriptPoll = PluginOp<ScriptEngineSimpleFn, SCRIPT_ENGINE_POLL, SCRIPT_ENGINE_SLOT_COUNT>;
using ScriptGetVariable = PluginOp<ScriptEngineGetVariableFn, SCRIPT_ENGINE_GET_VARIABLE, SCRIPT_ENGINE_SLOT_COUNT>;
using ScriptSetVariable = PluginOp<ScriptEngineSetVariableFn, SCRIPT_ENGINE_SET_VARIABLE, SCRIPT_ENGINE_SLOT_COUNT>;
using ScriptCallInt = PluginOp<ScriptEngineCallIntFn, SCRIPT_ENGINE_CALL_INT, SCRIPT_ENGINE_SLOT_COUNT>;
using ScriptCall = PluginOp<ScriptEngineCallFn, SCRIPT_ENGINE_CALL, SCRIPT_ENGINE_SLOT_COUNT>;
using ScriptClose = PluginOp<ScriptEngineSimpleFn, SCRIPT_ENGINE_CLOSE, SCRIPT_ENGINE_SLOT_COUNT>;
using ScriptBind = PluginOp<ScriptEngineHandleFn, SCRIPT_ENGINE_BIND, SCRIPT_ENGINE_SLOT_COUNT>;

using FramePrepareResource =
    PluginOp<FrameHandlerPrepareResourceFn, FRAME_HANDLER_PREPARE_RESOURCE, FRAME_HANDLER_SLOT_COUNT>;
using FrameEndFrame = PluginOp<FrameHandlerEndFrameFn, FRAME_HANDLER_END_FRAME, FRAME_HANDLER_SLOT_COUNT>;
using FrameEnterRoot = PluginOp<FrameHandlerEnterRootFn, FRAME_HANDLER_ENTER_ROOT, FRAME_HANDLER_SLOT_COUNT>;
using FrameEnterPage = PluginOp<FrameHandlerEnterPageFn, FRAME_HANDLER_ENTER_PAGE, FRAME_HANDLER_SLOT_COUNT>;
using FrameEnterItem = PluginOp<FrameHandlerEnterItemFn, FRAME_HANDLER_ENTER_ITEM, FRAME_HANDLER_SLOT_COUNT>;
using FrameEnterPart = PluginOp<FrameHandlerEnterPartFn, FRAME_HANDLER_ENTER_PART, FRAME_HANDLER_SLOT_COUNT>;
using FrameDrawNode = PluginOp<FrameHandlerDrawNodeFn, FRAME_HANDLER_DRAW_NODE, FRAME_HANDLER_SLOT_COUNT>;
using FrameBeginFrame = PluginOp<FrameHandlerBeginFrameFn, FRAME_HANDLER_BEGIN_FRAME, FRAME_HANDLER_SLOT_COUNT>;
using FrameSetImageDecoder =
    PluginOp<FrameHandlerSetImageDecoderFn, FRAME_HANDLER_SET_IMAGE_DECODER, FRAME_HANDLER_SLOT_COUNT>;
using FrameImageDecoder = PluginOp<FrameHandlerImageDecoderFn, FRAME_HANDLER_IMAGE_DECODER, FRAME_HANDLER_SLOT_COUNT>;

}  // namespace op
}  // namespace rt
#endif

#endif
