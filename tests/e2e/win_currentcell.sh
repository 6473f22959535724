#!/usr/bin/env bash
# Runs inside xvfb-run: the current cell is readable however it was
# reached. In heights (named on the command line) a click on row 1's
# Column 1, then Down, Tab, Return and End: each time the cell's text
# shows light on the black of its selection, as after the click (it was
# dark grey on black after a key).
# Screenshots: currentcell-click.png, currentcell-down.png, currentcell-tab.png,
# currentcell-return.png.
set -u
source "$(dirname "$0")/lib.sh"
cd "$(dirname "$exe")" || exit

# In the PNG $1, the rectangle $2 $3 $4 $5 (screen): "black light" where
# light counts the pixels above #60 inside the black pixels' bounding box.
lit() {
  /usr/bin/convert "$1" -crop "$4x$5+$2+$3" +repage -colorspace Gray txt:- 2>/dev/null |
    awk -F'[,: ()]+' '/^[0-9]/ { g = $3; v[$1, $2] = g
        if (g == 0) { n++; if (n == 1 || $1 < l) l = $1; if ($1 > r) r = $1; if (n == 1 || $2 < t) t = $2; if ($2 > b) b = $2 } }
      END { for (k in v) { split(k, p, SUBSEP); if (p[1] > l && p[1] < r && p[2] > t && p[2] < b && v[k] > 96) m++ }
            print n + 0, m + 0 }'
}
# The current cell's check: $1 the key's name, $2 $3 the cell's top-left
# in the frame.
check_cell() {
  sleep 0.8
  shot "currentcell-$1"
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  local black light
  read -r black light < <(lit "$out/currentcell-$1.png" $((X + $2)) $((Y + $3)) 46 14)
  [ "$black" -gt 20 ] && [ "$light" -gt 5 ] &&
    ok "$1: the current cell's text is light on its selection ($black black, $light light pixels)" ||
    bad "$1: the current cell's text is light on its selection ($black black, $light light pixels)"
}

start_with_table heights.txt
click_frame 80 120
check_cell click 50 113
keys Down
check_cell down 50 129
keys Tab
check_cell tab 98 129
keys Return
check_cell return 98 145
quit_qob "Ctrl+Q"
summary
