#include "host/progress.h"

namespace host {

ProgressLine::ProgressLine(std::FILE *out, uint32_t total_ticks, bool terminal)
    : out_(out), total_(total_ticks), terminal_(terminal) {}

void ProgressLine::update(uint32_t done) {
    if (total_ < kLongRunTicks || done > total_) {
        return;
    }
    const int percent = static_cast<int>(uint64_t{done} * 100 / total_);
    const int step = terminal_ ? percent : percent / 10 * 10;
    if (step == shown_) {
        return;
    }
    shown_ = step;
    // A count of ticks played, as the closing summary counts them; the log
    // and the frames name ticks from 0.
    std::fprintf(out_, terminal_ ? "\rplayed %u of %u ticks (%d%%)" : "played %u of %u ticks (%d%%)\n",
                 static_cast<unsigned>(done), static_cast<unsigned>(total_), percent);
    std::fflush(out_);
}

void ProgressLine::finish() {
    if (terminal_ && shown_ >= 0) {
        std::fputc('\n', out_);
        shown_ = -1;
    }
}

}  // namespace host
