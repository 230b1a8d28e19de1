/* The extra value and the extra plug-in: a word the embedder keeps in the
 * instance, and an outside plug-in the engine only forwards calls to. What
 * the plug-in does and what its arguments and answers mean is its own; the
 * engine keeps nothing of the answers.
 *
 * An ExtraPlugin is not a PluginHead: its operation table pointer is the
 * word at byte 16 of the record, after four words that belong to the
 * plug-in. Slot k of the table is the k-th pointer; a null table or slot
 * means the operation is absent. */
#ifndef RT_ENGINE_ENGINE_EXTRA_H
#define RT_ENGINE_ENGINE_EXTRA_H

#include "engine/engine_instance.h"

RT_BEGIN_DECLS

typedef struct ExtraPlugin {
    uint32_t reserved[4]; /* the plug-in's own words */
    const PluginFn *ops;  /* the operation table */
} ExtraPlugin;

/* The table pointer sits at byte 16 in every build. */
RT_STATIC_ASSERT(offsetof(ExtraPlugin, ops) == 16, "ExtraPlugin.ops must be at byte 16");

enum {
    EXTRA_POLL = 0,      /* (plug-in): status */
    EXTRA_CALL_A = 1,    /* (plug-in, a): int */
    EXTRA_CALL_ABC = 2,  /* (plug-in, a, b, c): int */
    EXTRA_CALL_AB = 3,   /* (plug-in, a, b): int */
    EXTRA_PAGE_CALL = 4, /* (plug-in, handle, extra value, 1-based page, b): status */
    EXTRA_SLOT_COUNT = 5
};

typedef rt_status (*ExtraPollFn)(ExtraPlugin *plugin);
typedef int32_t (*ExtraCallAFn)(ExtraPlugin *plugin, rt_word a);
typedef int32_t (*ExtraCallABCFn)(ExtraPlugin *plugin, rt_word a, rt_word b, rt_word c);
typedef int32_t (*ExtraCallABFn)(ExtraPlugin *plugin, rt_word a, rt_word b);
typedef rt_status (*ExtraPageCallFn)(ExtraPlugin *plugin, EngineHandle handle, rt_word extra_value, int32_t page,
                                     rt_word b);

/* Store and read the extra value and the extra plug-in; the getters answer
 * 0 and null for a null handle or instance. */
RT_API void engine_set_extra_value(EngineHandle handle, rt_word value);
RT_API rt_word engine_extra_value(EngineHandle handle);
RT_API void engine_set_extra_plugin(EngineHandle handle, ExtraPlugin *plugin);
RT_API ExtraPlugin *engine_extra_plugin(EngineHandle handle);

/* Slot 0's answer; 0 without plug-in or slot; STATUS_BAD_ARGUMENT for a
 * null handle or instance. */
RT_API rt_status engine_extra_poll(EngineHandle handle);
/* Slots 1, 3 and 2 in that order (the slot numbers are the plug-in's, not
 * the argument counts). Each answers 0 when any argument is 0, for a null
 * handle or instance, and without plug-in or slot. */
RT_API int32_t engine_extra_call1(EngineHandle handle, rt_word a);
RT_API int32_t engine_extra_call2(EngineHandle handle, rt_word a, rt_word b);
RT_API int32_t engine_extra_call3(EngineHandle handle, rt_word a, rt_word b, rt_word c);
/* Slot 4 with the handle, the extra value, the page (1-based; -1 is
 * replaced by the current page's number) and b. STATUS_BAD_ARGUMENT for a
 * null handle or instance; STATUS_RANGE for a page below -1, page 0, or -1
 * without a current page; 0 without plug-in or slot. */
RT_API rt_status engine_extra_page_call(EngineHandle handle, int32_t page, rt_word b);

RT_END_DECLS

#endif
