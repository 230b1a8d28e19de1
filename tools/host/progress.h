// The progress line of a long run. On a terminal one line is rewritten in
// place whenever the percentage changes; into a file or a pipe a line is
// written at every tenth of the run, so a log stays short. Runs shorter
// than kLongRunTicks show nothing.
#ifndef HOST_PROGRESS_H
#define HOST_PROGRESS_H

#include <cstdint>
#include <cstdio>

namespace host {

constexpr uint32_t kLongRunTicks = 250;

class ProgressLine {
public:
    ProgressLine(std::FILE *out, uint32_t total_ticks, bool terminal);

    // `done` ticks of the total have run.
    void update(uint32_t done);
    // Ends the rewritten line on a terminal.
    void finish();

private:
    std::FILE *out_;
    uint32_t total_;
    bool terminal_;
    int shown_ = -1;  // the last percentage shown
};

}  // namespace host

#endif
