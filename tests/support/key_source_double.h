// A KeySource double: translate_key answers the value set for the code
// (high << 8) | low in `answers`, else `otherwise`, and is journaled as
//   ("KeySource.translate_key", {source, high, low})
#pragma once

#include <map>

#include "support/plugin_doubles.h"

namespace testkit {

struct RecordingKeySource : PluginDouble<KEY_SOURCE_SLOT_COUNT> {
    std::map<uint32_t, uint32_t> answers;
    uint32_t otherwise = 0;

    explicit RecordingKeySource(Journal &journal);

    static uint32_t translate_key(PluginHead *source, uint32_t high, uint32_t low);
};

}  // namespace testkit
