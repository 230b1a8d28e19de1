// The gestures the host plays when no script is named. They are tuned to
// the sample package: the module moves its pointer by the pad motion (the
// vertical motion doubled), scrolls while the pointer is held within a few
// pixels of the screen's edge margin for more than 300 ms, moves the focus
// to the part under the pointer while the pad is touched, and selects on a
// double click still held when the next tick begins.
#include "host/gesture_script.h"

namespace host {

const char kDefaultGestureScript[] = R"(# The host's built-in gestures.
tick-length 40

# Let the first page settle.
wait 5

# Drag down to the bottom edge and hold there: the page scrolls down.
press 120 10
move 120 110 15
move 120 110 25
release
wait 5

# Sweep across the page with the pad touched: the focus follows the pointer
# to Check B, and held at the right edge the page scrolls Check C under it.
press 20 60
move 220 60 20
wait 12
move 220 90 10
move 20 90 20
release
wait 5

# Drag up to the top edge and hold there: the page scrolls back.
press 120 110
move 120 10 15
move 120 10 25
release
wait 5

# A double click held over the focused part: the content is selected.
double-click 120 60
wait 3
release
wait 10
)";

}  // namespace host
