# The host's end-to-end walk over the sample package: scroll home to its
# bottom, put the focus on the page button there, select it, and scroll the
# list page that opens.
tick-length 40
wait 2
# Drag down and hold at the bottom edge until home stops scrolling.
press 120 20
move 120 60 5
wait 75
# Up onto the page button, which takes the focus; lift.
move 120 45 3
wait 2
release
wait 3
# Held double click: "SELECT" goes to the page button.
double-click 120 45
wait 3
release
wait 6
# On the list page: drag down to the edge and hold a moment, then lift.
press 120 0
move 120 119 8
wait 30
release
wait 4
