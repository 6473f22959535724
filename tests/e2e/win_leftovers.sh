#!/usr/bin/env bash
# Runs inside xvfb-run: windows that Windows moves, sizes, maximises and
# hides leave nothing behind.
# - heights and its Distribution report, Window > Tile: the table, taller
#   now, shows row 21 where its footer stood before.
# - The report maximised from its caption, then File > New: the new table
#   opens maximised (the frame's caption names it), not restored in a
#   corner with the report beside it.
# - cars: Cols > New Column… with a formula, speed * 2 built in the
#   calculator, the calculator maximised, Ctrl+W, the frame's restore box:
#   the calculator is gone, not left on the screen blank and dead.
# - warpbreaks with its table maximised: Run Model in the Fit Model launch
#   dialog opens the report maximised, and the dialog stays in front of it.
# Points are in the frame's own coordinates: a fresh settings file puts
# the frame and the windows the program cascades in the same places.
# Screenshots are kept as leftovers-*.png.
# Prints one line per check and ends with "N passed, M failed".
set -u
source "$(dirname "$0")/lib.sh"
start_with_heights "$out/leftovers.log"
wait_ready && ok "the program answers the keyboard" || bad "the program answers the keyboard"
distribution_of_column1 && ok "the report shows its histogram" || bad "the report shows its histogram"
sleep 1

# Window > Tile (the Window menu's fourth item after the three palette
# items): the report at the left, the table at the right, taller than it
# was; its footer ("0 rows, 0 cols") stood where row 21's header is now,
# whose cell is blank left of the number.
wait_ready >/dev/null
menu_keys w Down Down Down Down Return
sleep 3
shot leftovers-tiled
eval "$(xdotool getwindowgeometry --shell "$wid")"
fx=$X fy=$Y
old=$(count_dark "$out/leftovers-tiled.png" $((fx + 386)) $((fy + 433)) 20 14)
row=$(count_dark "$out/leftovers-tiled.png" $((fx + 406)) $((fy + 433)) 18 14)
[ "${old:-1}" = 0 ] && [ "${row:-0}" -gt 5 ] &&
  ok "the tiled table shows row 21 where its old footer stood ($row dark pixels at the number)" ||
  bad "the tiled table shows row 21 where its old footer stood (${old:-?} dark pixels left of the number, ${row:-0} at it; leftovers-tiled.png)"

# The report's maximise box (tiled, its caption along the top at the left),
# then File > New (Ctrl+N): the new table is maximised in its turn.
click_frame 341 66
sleep 2
shot leftovers-maximised
name=$(xdotool getwindowname "$wid")
[ "$name" = "QOB - [heights: Distribution]" ] && ok "the report is maximised from its caption" ||
  bad "the report is maximised from its caption (frame caption '$name')"
keys ctrl+n
sleep 3
shot leftovers-new-table
name=$(xdotool getwindowname "$wid")
[ "$name" = "QOB - [Untitled 1]" ] && ok "a table opened while the report is maximised opens maximised" ||
  bad "a table opened while the report is maximised opens maximised (frame caption '$name'; leftovers-new-table.png)"
# Along the document area's top no caption shows: the table's column
# header row (white) starts right below the toolbar.
white=$(count_colour "$out/leftovers-new-table.png" $((fx + 100)) $((fy + 55)) 600 20 '#FFFFFF')
[ "${white:-0}" -gt 9000 ] && ok "the new table fills the document area ($white white pixels along its top)" ||
  bad "the new table fills the document area (${white:-0} white pixels along its top; leftovers-new-table.png)"

# Two tables changed or new: Don't Save at each question on quit.
quit_unsaved() {
  local label=$1 ask asked=0
  wait_ready >/dev/null
  keys ctrl+q
  for _ in 1 2 3; do
    kill -0 "$app" 2>/dev/null || break
    ask=$(wait_other_window 8) || break
    asked=$((asked + 1))
    sleep 0.5
    eval "$(xdotool getwindowgeometry --shell "$ask")"
    xdotool mousemove --sync $((X + 89)) $((Y + 88)) click 1
    wait_gone "$ask" 10
  done
  for _ in $(seq 1 150); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$app" 2>/dev/null; then
    shot "stuck-leftovers-$label"
    bad "$label: Don't Save at each question ends the program (stuck-leftovers-$label.png)"
    kill "$app" 2>/dev/null
  else
    wait "$app" && ok "$label: the program ends with exit code 0" || bad "$label: the program ends with exit code 0"
  fi
}
quit_unsaved heights

# The calculator of a new formula column over cars.
start_with_table slsplots_cars.txt
eval "$(xdotool getwindowgeometry --shell "$wid")"
fx=$X fy=$Y
wait_ready >/dev/null
if new_formula_column leftovers; then
  # speed in the column list, the times button, 2 and Return; then the
  # calculator's maximise box.
  click_frame 290 114
  sleep 0.7
  click_frame 125 162
  sleep 0.7
  keys 2 Return
  sleep 1
  click_frame 641 89
  sleep 1.5
  shot leftovers-calculator
  keys ctrl+w
  sleep 2
  # The table took the maximised state; the restore box at the right of
  # the menu bar gives it back its place.
  click_frame 736 9
  sleep 2
  shot leftovers-calculator-closed
  # Right of the restored table the document area's gray shows, where the
  # calculator stood before it was maximised.
  gray=$(count_colour "$out/leftovers-calculator-closed.png" $((fx + 386)) $((fy + 77)) 280 390 '#808080')
  [ "${gray:-0}" -gt 105000 ] && ok "the closed calculator leaves nothing on the screen ($gray gray pixels)" ||
    bad "the closed calculator leaves nothing on the screen (${gray:-0} gray pixels of 109200; leftovers-calculator-closed.png)"
fi
quit_unsaved cars

# Fit Model with warpbreaks' table maximised.
start_with_table fitmodel_warpbreaks.txt
click_frame 350 66
sleep 1.5
menu_keys a Down Down Return
dlg=$(wait_window '^fitmodel_warpbreaks: Fit Model$' 20)
if [ -n "$dlg" ]; then
  sleep 1
  eval "$(xdotool getwindowgeometry --shell "$dlg")"
  DX=$X DY=$Y
  # breaks to Y, tension added, Run Model.
  xdotool mousemove --sync $((DX + 60)) $((DY + 38)) click 1
  sleep 0.4
  xdotool mousemove --sync $((DX + 220)) $((DY + 50)) click 1
  sleep 0.4
  xdotool mousemove --sync $((DX + 60)) $((DY + 70)) click 1
  sleep 0.4
  xdotool mousemove --sync $((DX + 220)) $((DY + 215)) click 1
  sleep 0.6
  xdotool mousemove --sync $((DX + 550)) $((DY + 110)) click 1
  sleep 4
  shot leftovers-fitmodel
  name=$(xdotool getwindowname "$wid")
  # The report is numbered beside its launch dialog of the same title.
  [ "$name" = "QOB - [fitmodel_warpbreaks: Fit Model 2]" ] && ok "Run Model opens the report maximised" ||
    bad "Run Model opens the report maximised (frame caption '$name'; leftovers-fitmodel.png)"
  # The dialog's column list, white with its three names, and its Run
  # Model button's label still show over the report.
  names=$(count_dark "$out/leftovers-fitmodel.png" $((DX + 12)) $((DY + 30)) 140 50)
  label=$(count_dark "$out/leftovers-fitmodel.png" $((DX + 510)) $((DY + 102)) 80 16)
  xdotool search --onlyvisible --name '^fitmodel_warpbreaks: Fit Model$' 2>/dev/null | grep -qx "$dlg" &&
    [ "${names:-0}" -gt 60 ] && [ "${label:-0}" -gt 20 ] &&
    ok "the launch dialog stays in front of the report ($names, $label dark pixels)" ||
    bad "the launch dialog stays in front of the report (${names:-0}, ${label:-0} dark pixels; leftovers-fitmodel.png)"
  xdotool mousemove --sync $((DX + 550)) $((DY + 140)) click 1  # Close
  wait_gone "$dlg" 10 && ok "the launch dialog's Close button closes it" || bad "the launch dialog's Close button closes it"
else
  shot leftovers-fitmodel-nodialog
  bad "the Fit Model launch dialog opens (leftovers-fitmodel-nodialog.png)"
fi
quit_qob fitmodel
summary
