#!/usr/bin/env bash
# Runs inside xvfb-run: a report behind the table redraws its plot
# cleanly when rows change under it. cars (ybx_cars.txt) named on the
# command line, Fit Y by X of dist by speed with Fit Line, Window > Tile,
# the table brought to the front; rows 8 to 14 selected by their numbers,
# Rows > Label, then Rows > Hide. The inactive report's scatterplot is
# compared with the same plot once a click on its caption has redrawn it
# whole: no pixel of the hidden rows' labels may stay (smooth text erased
# bit by bit left its grey fringe), and no gap where their markers
# crossed the fitted line. Screenshots are kept as inactive-*.png.
# Then cars' Distribution of speed, tiled beside the table and paged
# down once by its bar, the table in front: Rows > Exclude on row 1
# recomputes it, and the inactive report shows what it shows once
# activated (its bottom strip's bar was drawn again a page up, across the
# Moments table, in the scrolled report's coordinates).
# Points are in the frame's own coordinates: a fresh settings file puts
# the frame and the tiled windows in the same places.
set -u
source "$(dirname "$0")/lib.sh"
cd "$(dirname "$exe")" || exit

start_with_table ybx_cars.txt
eval "$(xdotool getwindowgeometry --shell "$wid")"
fx=$X fy=$Y
fit_y_by_x inactive "79 138" "63 82"
wait_colour '#00FFFF' $((fx + 26)) $((fy + 107)) 280 250 200 60 && ok "the report opens" || bad "the report opens"
# The fit pop-up's third item is Fit Line.
click_frame 40 372
sleep 0.5
keys Down Down Down Return
wait_colour '#FF0000' $((fx + 26)) $((fy + 107)) 280 220 20 20 && ok "the scatterplot draws its fitted line" ||
  bad "the scatterplot draws its fitted line"
# Window > Tile: the report at the left, the table at the right.
menu_keys w Down Down Down Down Return
sleep 2
click_frame 496 66
sleep 1
# Rows 8 to 14 by their numbers: a click, then a shift-click.
click_frame 416 232
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$wid")"
xdotool keydown shift mousemove --sync $((X + 416)) $((Y + 328)) click 1 keyup shift
sleep 1
menu_keys r Down Down Return  # Label
sleep 2
shot inactive-labelled
menu_keys r Down Return  # Hide
sleep 2
shot inactive-hidden
# The caption activates the report, which draws itself whole.
click_frame 146 66
sleep 2
shot inactive-activated
# The plot's frame, inside its axes.
px=$((fx + 55)) py=$((fy + 106)) pw=210 ph=212
labels=$(count_dark "$out/inactive-labelled.png" $px $py $pw $ph)
base=$(count_dark "$out/inactive-activated.png" $px $py $pw $ph)
[ "${labels:-0}" -gt "$((${base:-0} + 40))" ] &&
  ok "Rows > Label draws the labels in the inactive report ($labels dark pixels, $base once hidden)" ||
  bad "Rows > Label draws the labels in the inactive report (${labels:-0} dark pixels, ${base:-0} once hidden; inactive-labelled.png)"
for k in hidden activated; do
  /usr/bin/convert "$out/inactive-$k.png" -crop "${pw}x${ph}+$px+$py" +repage "$out/inactive-plot-$k.png"
done
diff=$(/usr/bin/compare -metric AE "$out/inactive-plot-hidden.png" "$out/inactive-plot-activated.png" null: 2>&1)
[ "${diff%% *}" = 0 ] &&
  ok "the inactive report's plot after Rows > Hide is the plot drawn whole" ||
  bad "the inactive report's plot after Rows > Hide is the plot drawn whole ($diff pixels differ; inactive-hidden.png, inactive-activated.png)"
# The row states changed the table: Don't Save at the question.
quit_dont_save inactive

start_with_table ybx_cars.txt
eval "$(xdotool getwindowgeometry --shell "$wid")"
fx=$X fy=$Y
distribution_of_column1 && ok "the Distribution report opens" || bad "the Distribution report opens"
menu_keys w Down Down Down Down Return
sleep 2
# A page down in the report's vertical bar, then the table's caption and
# row 1's number.
click_frame 366 427
sleep 1
click_frame 556 66
sleep 1
click_frame 416 120
sleep 0.5
menu_keys r Return  # Exclude
sleep 3
shot inactive-scrolled
click_frame 146 66
sleep 2
shot inactive-scrolled-activated
# The report's content, left of its bar and above its bottom strip.
px=$((fx + 6)) py=$((fy + 77)) pw=350 ph=425
for k in scrolled scrolled-activated; do
  /usr/bin/convert "$out/inactive-$k.png" -crop "${pw}x${ph}+$px+$py" +repage "$out/inactive-plot-$k.png"
done
diff=$(/usr/bin/compare -metric AE "$out/inactive-plot-scrolled.png" "$out/inactive-plot-scrolled-activated.png" null: 2>&1)
[ "${diff%% *}" = 0 ] &&
  ok "the scrolled inactive Distribution recomputed is the report drawn whole" ||
  bad "the scrolled inactive Distribution recomputed is the report drawn whole ($diff pixels differ; inactive-scrolled.png, inactive-scrolled-activated.png)"
quit_dont_save "inactive Distribution"
summary
