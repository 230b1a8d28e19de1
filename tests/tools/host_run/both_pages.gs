# A round trip over the sample package's two pages: scroll home to its
# bottom, select Next page there, scroll the list page to its bottom, select
# Back to home there, and stay a moment on home.
tick-length 40
wait 2
# Drag down and hold at the bottom edge until home stops scrolling.
press 120 20
move 120 60 5
wait 75
# Up onto Next page, which takes the focus; lift.
move 120 45 3
wait 2
release
wait 3
# Held double click: "SELECT" goes to Next page.
double-click 120 45
wait 3
release
wait 6
# On the list page: drag down and hold at the bottom edge until the list
# stops scrolling; Back to home takes the focus on its way under the
# pointer. Lift.
press 120 0
move 120 119 8
wait 100
release
wait 3
# Held double click: "SELECT" goes to Back to home.
double-click 120 60
wait 3
release
wait 13
