#!/usr/bin/env bash
# Runs inside xvfb-run: PlantGrowth's one-way report (weight by group) and
# Edit > Journal (Ctrl+J): the journal draws the plot's turned axis title
# ("weight", drawn large into a picture and shown at screen size) as whole
# letters, not scattered dots. Screenshot: journal-turned.png.
set -u
source "$(dirname "$0")/lib.sh"
cd "$(dirname "$exe")" || exit
start_with_table oneway_plant.txt
fit_y_by_x journal-turned "63 138" "79 82"
wait_colour '#00FFFF' 30 130 280 250 200 60 && ok "the report opens" || bad "the report opens"
keys ctrl+j
if wait_window '^Journal' 20 >/dev/null; then
  ok "Ctrl+J opens the journal"
else
  bad "Ctrl+J opens the journal"
fi
sleep 2
shot journal-turned
# The turned title beside the journal's axis: whole strokes give it some 80
# dark pixels, the letters dropped to dots some 50.
eval "$(xdotool getwindowgeometry --shell "$wid")"
dark=$(count_dark "$out/journal-turned.png" $((X + 164)) $((Y + 223)) 20 45)
[ "${dark:-0}" -gt 66 ] && ok "the journal's turned axis title is drawn whole ($dark dark pixels)" ||
  bad "the journal's turned axis title is drawn whole (${dark:-0} dark pixels, over 66 wanted)"
# Ctrl+Q asks about the changed journal; Don't Save ends the program.
wait_ready >/dev/null
keys ctrl+q
ask=$(wait_other_window 15)
if [ -n "$ask" ]; then
  eval "$(xdotool getwindowgeometry --shell "$ask")"
  xdotool mousemove --sync $((X + 89)) $((Y + 88)) click 1
fi
for _ in $(seq 1 $(($(secs 20) * 10))); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$app" 2>/dev/null; then
  shot stuck-journal-turned
  bad "Don't Save ends the program (stuck-journal-turned.png)"
  kill "$app" 2>/dev/null
else
  wait "$app" && ok "Don't Save ends the program with exit code 0" || bad "Don't Save ends the program with exit code 0"
fi
summary
