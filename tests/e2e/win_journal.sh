#!/usr/bin/env bash
# Runs inside xvfb-run: the journal maximised from its caption. Edit >
# Journal (Ctrl+J) with a Distribution report in front opens the journal;
# its maximise box makes it fill the frame's document area, and its
# vertical scroll bar is drawn along the area's right edge, where the
# journal used to go on drawing within its old size and left it white.
# Points are in the frame's own coordinates: a fresh settings file puts
# the frame and the windows the program cascades in the same places.
# Screenshots are kept as journal-*.png.
# Prints one line per check and ends with "N passed, M failed".
set -u
source "$(dirname "$0")/lib.sh"
start_with_heights "$out/journal.log"
wait_ready && ok "the program answers the keyboard" || bad "the program answers the keyboard"

distribution_of_column1 && ok "the report shows its histogram" || bad "the report shows its histogram"
sleep 1
keys ctrl+j
# The journal, cascaded over the report, shows the report's histogram.
if wait_colour '#00FF00' $((X + 200)) $((Y + 105)) 190 120 30 20; then
  ok "Ctrl+J opens the journal with the report"
else
  cp "$out/poll.png" "$out/journal-open.png"
  bad "Ctrl+J opens the journal with the report (journal-open.png)"
fi
sleep 1
# Its caption's maximise box.
click_frame 393 112
sleep 2
shot journal-maximised
# The vertical bar's left side runs down the document area at x = 744,
# from below the tool bar to above the horizontal bar.
side=$(count_dark "$out/journal-maximised.png" $((X + 744)) $((Y + 60)) 1 440)
[ "${side:-0}" -gt 400 ] && ok "the maximised journal draws its scroll bar at the area's right edge ($side of 440 dark pixels)" ||
  bad "the maximised journal draws its scroll bar at the area's right edge (${side:-0} of 440 dark pixels; journal-maximised.png)"

# The journal holds the report: Ctrl+Q asks to save it, Don't Save ends
# the program.
wait_ready >/dev/null
keys ctrl+q
ask=$(wait_other_window 15)
if [ -n "$ask" ]; then
  ok "Ctrl+Q asks to save the journal"
  eval "$(xdotool getwindowgeometry --shell "$ask")"
  # A question that can lose work shows the caution icon at its left.
  sleep 0.5
  shot journal-question
  icon=$(count_dark "$out/journal-question.png" $((X + 10)) $((Y + 5)) 50 45)
  [ "${icon:-0}" -gt 40 ] && ok "the journal's save question shows its icon (${icon} dark pixels)" ||
    bad "the journal's save question shows its icon (${icon:-0} dark pixels; journal-question.png)"
  xdotool mousemove --sync $((X + 89)) $((Y + 88)) click 1
else
  bad "Ctrl+Q asks to save the journal"
fi
for _ in $(seq 1 150); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$app" 2>/dev/null; then
  shot stuck-journal-quit
  bad "Don't Save ends the program (stuck-journal-quit.png)"
  kill "$app" 2>/dev/null
else
  wait "$app" && ok "Don't Save ends the program with exit code 0" || bad "Don't Save ends the program with exit code 0"
fi
summary
