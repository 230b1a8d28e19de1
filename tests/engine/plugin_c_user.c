/* Compiled as C: an embedder writes its plug-in tables with the contract's
 * slot constants and casts, and the runtime finds the operations there. */
#include "runtime.h"

static uint32_t c_translate_key(PluginHead *source, uint32_t high, uint32_t low) {
    return source != NULL ? ((high << 8) | low) + 1u : 0u;
}

static rt_status c_release(PluginHead *handler, uint32_t kind, void *data) {
    (void)handler;
    *(uint32_t *)((KindDataHead *)data + 1) = kind;
    return STATUS_OK;
}

/* Answers 0 when every lookup behaved. */
int c_plugin_tables(void) {
    static const PluginFn key_ops[KEY_SOURCE_SLOT_COUNT] = {
        [KEY_SOURCE_TRANSLATE_KEY] = (PluginFn)c_translate_key,
    };
    static const PluginFn kind_ops[KIND_HANDLER_SLOT_COUNT] = {
        [KIND_HANDLER_RELEASE] = (PluginFn)c_release,
    };
    PluginHead keys = {0, NULL, key_ops};
    PluginHead kinds = {0, NULL, kind_ops};
    int failures = 0;

    KeySourceTranslateKeyFn translate = (KeySourceTranslateKeyFn)plugin_op(&keys, KEY_SOURCE_TRANSLATE_KEY);
    failures += translate == NULL || translate(&keys, 0x12, 0x34) != 0x1235u;
    failures += plugin_op(&keys, 0) != NULL;

    /* A kind handler's decoded block names its handler first. */
    struct {
        KindDataHead head;
        uint32_t payload;
    } block = {{&kinds}, 0};
    KindHandlerReleaseFn release = (KindHandlerReleaseFn)plugin_op(block.head.handler, KIND_HANDLER_RELEASE);
    failures += release == NULL || release(block.head.handler, 0xC101u, &block) != STATUS_OK;
    failures += block.payload != 0xC101u;

    kinds.ops = NULL;
    failures += plugin_op(&kinds, KIND_HANDLER_RELEASE) != NULL;
    return failures;
}
