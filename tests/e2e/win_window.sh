#!/usr/bin/env bash
# Runs inside xvfb-run: the Distribution report of a table named on the
# command line, grown by its grow box past the bottom of the frame's
# document area, then maximised from its caption's maximise box. Both
# times the report must be drawn again at its new size: its histogram
# shows, and nothing of the bottom strip is left where it stood before.
# Screenshots are kept as window-*.png.
# Points are in the frame's own coordinates: a fresh settings file puts
# the frame and the windows the program cascades in the same places.
# Prints one line per check and ends with "N passed, M failed".
set -u
source "$(dirname "$0")/lib.sh"
start_with_heights "$out/window.log"
wait_ready && ok "the program answers the keyboard" || bad "the program answers the keyboard"

distribution_of_column1 && ok "the report shows its histogram" || bad "the report shows its histogram"
sleep 1
shot window-report
# The grow box (bottom right of the report, 16 pixels square at (234, 501)
# in the frame) dragged right and down, past the bottom of the document
# area: the window grows to 344 x 508 and its bottom strip leaves the
# screen, so nothing may stay drawn where the grow box stood.
xdotool mousemove --sync $((X + 241)) $((Y + 509))
sleep 0.3
xdotool mousedown 1
sleep 0.3
for k in 1 2 3 4 5 6; do
  xdotool mousemove --sync $((X + 241 + 20 * k)) $((Y + 509 + 15 * k))
  sleep 0.1
done
xdotool mouseup 1
sleep 1.5
shot window-grown
left=$(count_dark "$out/window-grown.png" $((X + 234)) $((Y + 501)) 16 16)
[ "${left:-1}" = 0 ] && ok "the grow box is not left at its old place" ||
  bad "the grow box is not left at its old place ($left dark pixels)"

# The maximise box of the grown report's caption: the report fills the
# document area and is drawn again, its histogram at the left and its
# bottom strip (the box buttons) along the bottom of the document area.
click_frame 341 89
sleep 1.5
shot window-maximised
# Left of where the restored window's histogram stood: green only when the
# report is drawn maximised.
green=$(count_colour "$out/window-maximised.png" $((X + 46)) $((Y + 87)) 26 45 '#00FF00')
[ "${green:-0}" -gt 50 ] && ok "the maximised report shows its histogram ($green green pixels)" ||
  bad "the maximised report shows its histogram ($green green pixels)"
# Its bottom strip runs white along the document area's bottom, where the
# gray background showed before.
strip=$(count_colour "$out/window-maximised.png" $((X + 96)) $((Y + 511)) 600 8 '#FFFFFF')
[ "${strip:-0}" -gt 4000 ] && ok "the maximised report's bottom strip is drawn ($strip white pixels)" ||
  bad "the maximised report's bottom strip is drawn ($strip white pixels)"
quit_qob "Ctrl+Q"
summary
