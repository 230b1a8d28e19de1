#include "support/decoder_double.h"

namespace testkit {

RecordingDecoder::RecordingDecoder(Journal &journal) : PluginDouble(journal) {
    offer<rt::op::DecoderInit>(&RecordingDecoder::init);
    offer<rt::op::DecoderClose>(&RecordingDecoder::close);
}

rt_status RecordingDecoder::init(PluginHead *decoder, rt_word argument, rt_word zero1, rt_word zero2) {
    auto &self = PluginDouble::self<RecordingDecoder>(decoder);
    self.journal->add("ImageDecoder.init", {word(decoder), argument, zero1, zero2});
    return self.init_answer;
}

rt_status RecordingDecoder::close(PluginHead *decoder) {
    self<RecordingDecoder>(decoder).journal->add("ImageDecoder.close", {word(decoder)});
    return STATUS_OK;
}

}  // namespace testkit
