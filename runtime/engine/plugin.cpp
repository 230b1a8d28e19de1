/*
 * Table lookup behind each typed plugin_fn call; absent operations come back null.
 */
#include "engine/plugin.h"

PluginFn plugin_op(const PluginHead *record, uint32_t slot) {
    if (record == nullptr || record->ops == nullptr) {
        return nullptr;
    }
    return record->ops[slot];
}
