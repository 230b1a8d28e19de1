/*
 * Answers key translations from a map set by the test, journaling each call first.
 */
#include "support/key_source_double.h"

namespace testkit {

RecordingKeySource::RecordingKeySource(Journal &journal) : PluginDouble(journal) {
    offer<rt::op::KeyTranslate>(&RecordingKeySource::translate_key);
}

uint32_t RecordingKeySource::translate_key(PluginHead *source, uint32_t high, uint32_t low) {
    auto &self = PluginDouble::self<RecordingKeySource>(source);
    self.journal->add("KeySource.translate_key", {word(source), word(high), word(low)});
    // A high of 0x01 and a low of 0x3B look up 0x013B; a low above 0xFF would overlap the high
    // part.
    auto found = self.answers.find((high << 8) | low);
    return found != self.answers.end() ? found->second : self.otherwise;
}

}  // namespace testkit
