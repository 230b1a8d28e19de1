// The host's KeySource (engine plug-in type 2): turns the raw keys the host
// posts into the handset's key indices. The host posts one key of its own,
// the select key, when the extension module sends "SELECT" to its window;
// content sees it as key index 5, the handset's select key.
//
// Use: construct one, hand plugin() to engine_set_plugin with
// PLUGIN_KEY_SOURCE, and keep it alive until the engine is destroyed.
//
// Operation: translate_key (source, high, low): the key index + 1 for a key
// of the table below, 0 (not a key) for any other.
#pragma once

#include <cstdint>

#include "engine/plugin.h"
#include "plugins/plugin_record.h"

namespace host {

// The raw key the host posts for "SELECT": Enter, (high 0, low 0x0D).
constexpr uint32_t kSelectKeyHigh = 0x00;
constexpr uint32_t kSelectKeyLow = 0x0D;
// The handset's select key, as content numbers its keys.
constexpr uint32_t kSelectKeyIndex = 5;

class KeySource {
public:
    KeySource();
    KeySource(const KeySource &) = delete;
    KeySource &operator=(const KeySource &) = delete;

    PluginHead *plugin() { return &record_.head; }
    // Keys translated so far, recognised or not.
    uint32_t translations() const { return translations_; }

private:
    struct Ops;

    PluginRecord<KeySource> record_;
    uint32_t translations_ = 0;
};

}  // namespace host
