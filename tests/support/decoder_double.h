// An ImageDecoder double for the engine's life cycle: init answers
// `init_answer`; init and close are journaled in argument order:
//   ("ImageDecoder.init", {decoder, argument, zero, zero})
//   ("ImageDecoder.close", {decoder})
// Decoding operations are for a test to offer.
#pragma once

#include "support/plugin_doubles.h"

namespace testkit {

struct RecordingDecoder : PluginDouble<DECODER_SLOT_COUNT> {
    rt_status init_answer = STATUS_OK;

    explicit RecordingDecoder(Journal &journal);

    static rt_status init(PluginHead *decoder, rt_word argument, rt_word zero1, rt_word zero2);
    static rt_status close(PluginHead *decoder);
};

}  // namespace testkit
