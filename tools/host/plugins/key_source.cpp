/*
 * Sends the engine's key lookups through one static operation table to translate_key, which finds
 * the object behind the record and counts the call before comparing both key halves.
 */
#include "plugins/key_source.h"

namespace host {

struct KeySource::Ops {
    static uint32_t translate_key(PluginHead *record, uint32_t high, uint32_t low) {
        KeySource *self = owner_of<KeySource>(record);
        if (self == nullptr) {
            return 0;
        }
        ++self->translations_;
        // Enter, (0x00, 0x0D), gives 5 + 1 = 6.
        return high == kSelectKeyHigh && low == kSelectKeyLow ? kSelectKeyIndex + 1 : 0;
    }

    static const PluginFn *table() {
        static const OpTable<KEY_SOURCE_SLOT_COUNT> ops = [] {
            OpTable<KEY_SOURCE_SLOT_COUNT> t{};
            rt::plugin_set<rt::op::KeyTranslate>(t.data(), translate_key);
            return t;
        }();
        return ops.data();
    }
};

KeySource::KeySource() : record_(this, Ops::table()) {}

}  // namespace host
