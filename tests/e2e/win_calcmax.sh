#!/usr/bin/env bash
# Runs inside xvfb-run: the calculator maximised lays its formula area and
# scroll bars out over the whole document area, its panel where it stands,
# and restored takes its own size back, caption inside the document area.
# cars' table maximised from its caption, then Cols > New Column… with a
# formula: the calculator opens maximised. The frame's restore box, a
# double click on the calculator's caption, the restore box again, its
# maximise box, and the restore box once more.
# Points are in the frame's own coordinates: a fresh settings file puts
# the frame and the windows the program cascades in the same places.
# Screenshots are kept as calcmax-*.png.
# Prints one line per check and ends with "N passed, M failed".
set -u
source "$(dirname "$0")/lib.sh"
start_with_table slsplots_cars.txt
eval "$(xdotool getwindowgeometry --shell "$wid")"
fx=$X fy=$Y

# The rightmost black pixel (x in the frame) of the frame's row y=300, which
# crosses the formula area maximised or restored: the vertical scroll bar's
# left edge, where the formula's side of the layout ends; -1 when none.
layout_right() {
  /usr/bin/convert "$out/$1.png" -crop "760x1+$fx+$((fy + 300))" +repage txt:- 2>/dev/null |
    awk -F'[,: ]+' '/#000000/ { x = $1 } END { print (x == "" ? -1 : x) }'
}
frame_caption() { xdotool getwindowname "$wid"; }

# Maximised: the layout reaches the document area's right edge (760 wide,
# the bar's edge at 743), not the panel's width (644) with white beyond.
check_maximised() {
  local label=$1 shotname=$2 r name
  sleep 2
  shot "$shotname"
  name=$(frame_caption)
  r=$(layout_right "$shotname")
  [ "$name" = "QOB - [Column 3]" ] && [ "$r" -gt 720 ] &&
    ok "$label: the calculator is maximised and laid out to the document area's right edge (x $r)" ||
    bad "$label: the calculator is maximised and laid out to the document area's right edge (frame caption '$name', layout ends at x $r; $shotname.png)"
}

# Restored: the calculator's caption runs along its top inside the
# document area, and its layout ends at the panel's width (the bar's edge
# at 649).
check_restored() {
  local label=$1 shotname=$2 r name blue
  sleep 2
  shot "$shotname"
  name=$(frame_caption)
  r=$(layout_right "$shotname")
  blue=$(count_colour "$out/$shotname.png" "$fx" $((fy + 66)) 760 1 '#3296FA')
  [ "$name" = "QOB" ] && [ "${blue:-0}" -gt 500 ] && [ "$r" -gt 620 ] && [ "$r" -lt 700 ] &&
    ok "$label: the calculator is restored to its panel's width, caption in the document area (x $r, $blue caption pixels)" ||
    bad "$label: the calculator is restored to its panel's width, caption in the document area (frame caption '$name', layout ends at x $r, ${blue:-0} caption pixels; $shotname.png)"
}

click_frame 350 66  # the table's maximise box
sleep 2
name=$(frame_caption)
[ "$name" = "QOB - [slsplots_cars]" ] && ok "the table is maximised from its caption" ||
  bad "the table is maximised from its caption (frame caption '$name')"

wait_ready >/dev/null
if new_formula_column calcmax; then
  check_maximised "opened while the table is maximised" calcmax-opened
  click_frame 736 9  # the restore box at the menu bar's right
  check_restored "the frame's restore box" calcmax-restored
  xdotool mousemove --sync $((fx + 300)) $((fy + 66)) click --repeat 2 --delay 80 1
  check_maximised "a double click on its caption" calcmax-caption
  click_frame 736 9
  check_restored "the restore box again" calcmax-restored2
  click_frame 637 66  # its maximise box
  check_maximised "its maximise box" calcmax-box
  click_frame 736 9
  check_restored "the restore box once more" calcmax-restored3
fi
quit_dont_save "Don't Save at the question"
summary
