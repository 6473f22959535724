#!/usr/bin/env bash
# Runs inside xvfb-run: a table named on the command line, Analyze >
# Distribution of Y through its launch dialog (a window of its own), the
# report, a click on a histogram bar and a shift-click on another that
# select their rows in the table, the journal, and the Tools palette
# floating above the documents. Screenshots are kept as report-*.png.
# Points are in the frame's own coordinates: a fresh settings file puts
# the frame and the windows the program cascades in the same places.
# Prints one line per check and ends with "N passed, M failed".
set -u
source "$(dirname "$0")/lib.sh"
start_with_heights "$out/report.log"
wait_ready && ok "the program answers the keyboard" || bad "the program answers the keyboard"

# The rows of heights.txt whose first column lies in [lo, hi), among the
# 20 the table's window shows.
rows_between() {
  awk -v lo="$1" -v hi="$2" 'NR > 1 && NR <= 21 && $1 >= lo && $1 < hi { printf "%s%d", s, NR - 1; s = " " } END { print "" }' "$out/heights.txt"
}

# Analyze > Distribution of Y (the menu's first item) opens the launch dialog.
menu_keys a Return
dlg=$(wait_window '^Distribution$' 20)
if [ -n "$dlg" ]; then
  ok "launch dialog opens as its own window"
  sleep 1
  shot report-launch
  eval "$(xdotool getwindowgeometry --shell "$dlg")"
  # Its title, the table's name, the column list, the role buttons: black
  # text and frames on white, beside the role boxes.
  ink=$(count_colour "$out/report-launch.png" "$X" "$Y" "$WIDTH" "$HEIGHT" '#000000')
  [ "${ink:-0}" -gt 1500 ] && ok "launch dialog draws its texts and controls ($ink black pixels)" ||
    bad "launch dialog draws its texts and controls ($ink black pixels)"
  # Column 1 into the Columns role, then OK.
  xdotool mousemove --sync $((X + 66)) $((Y + 63)) click 1
  sleep 0.4
  xdotool mousemove --sync $((X + 245)) $((Y + 82)) click 1
  sleep 0.4
  shot report-launch-filled
  # The column stands in the Columns role's list, highlighted black.
  role=$(count_colour "$out/report-launch-filled.png" $((X + 304)) $((Y + 76)) 136 14 '#000000')
  [ "${role:-0}" -gt 900 ] && ok "Columns puts Column 1 in its role" || bad "Columns puts Column 1 in its role ($role black pixels)"
  xdotool mousemove --sync $((X + 53)) $((Y + 310)) click 1
  wait_gone "$dlg" 20 && ok "OK ends the launch dialog" || bad "OK ends the launch dialog"
else
  bad "launch dialog opens as its own window"
fi

# The report: its histogram's bars are dotted in green.
eval "$(xdotool getwindowgeometry --shell "$wid")"
if wait_colour '#00FF00' $((X + 30)) $((Y + 120)) 200 250 200 30; then
  sleep 1
  shot report-distribution
  ok "the Distribution report shows its histogram"
else
  cp "$out/poll.png" "$out/report-distribution.png"
  bad "the Distribution report shows its histogram"
fi

# A click on the tallest bar (61 to 62) selects its rows in the table; a
# shift-click on the bar of 65 to 66 adds its rows.
click_frame 96 201
sleep 1.5
shot report-bar
want=$(rows_between 61 62)
got=$(selected_rows "$out/report-bar.png")
[ "$got" = "$want" ] && ok "a click on a bar selects rows $want in the table" ||
  bad "a click on a bar selects rows $want in the table (got '$got')"
xdotool keydown shift
click_frame 90 155
xdotool keyup shift
sleep 1.5
shot report-bars
want=$(awk 'NR > 1 && NR <= 21 && (($1 >= 61 && $1 < 62) || ($1 >= 65 && $1 < 66)) { printf "%s%d", s, NR - 1; s = " " } END { print "" }' "$out/heights.txt")
got=$(selected_rows "$out/report-bars.png")
[ "$got" = "$want" ] && ok "a shift-click on another bar adds its rows: $want" ||
  bad "a shift-click on another bar adds its rows: $want (got '$got')"

# Window > Show/Hide Tools Palette (the third item): the palette shows
# with its title bar on the screen, and stays where it is, drawn above the
# documents, when the table comes to the front.
menu_keys w Down Down Return
tools=$(wait_window '^Tools$' 10)
if [ -n "$tools" ]; then
  ok "the Tools palette shows"
  eval "$(xdotool getwindowgeometry --shell "$tools")"
  px=$X py=$Y pw=$WIDTH ph=$HEIGHT
  [ "$py" -ge 0 ] && [ "$px" -ge 0 ] && ok "its title bar is on the screen ($px,$py)" || bad "its title bar is on the screen ($px,$py)"
  sleep 1
  shot report-palette
  click_frame 296 66
  sleep 1.5
  shot report-palette-table
  eval "$(xdotool getwindowgeometry --shell "$tools")"
  [ "$X,$Y" = "$px,$py" ] && ok "the palette keeps its place when the table comes forward" ||
    bad "the palette keeps its place when the table comes forward ($px,$py to $X,$Y)"
  # Its title bar is drawn as before (its tools are dimmed now: they
  # work on reports only).
  a=$(/usr/bin/convert "$out/report-palette.png" -crop "${pw}x14+$px+$py" +repage rgb:- | md5sum)
  b=$(/usr/bin/convert "$out/report-palette-table.png" -crop "${pw}x14+$px+$py" +repage rgb:- | md5sum)
  [ "$a" = "$b" ] && ok "the palette stays drawn above the table" || bad "the palette stays drawn above the table"
else
  bad "the Tools palette shows"
fi

# Edit > Journal (Ctrl+J) with the report in front (a click on the blank
# part of it that shows below the table) opens the journal with the report
# in it: its histogram shows right of the report's own.
click_frame 216 482
sleep 1
keys ctrl+j
if wait_colour '#00FF00' $((X + 200)) $((Y + 105)) 190 120 30 20; then
  sleep 1
  shot report-journal
  ok "the journal shows the report"
else
  cp "$out/poll.png" "$out/report-journal.png"
  bad "the journal shows the report"
fi

# Ctrl+Q asks whether to save the changed journal; Don't Save ends the
# program.
wait_ready
keys ctrl+q
ask=$(wait_other_window 15)
if [ -n "$ask" ]; then
  ok "Ctrl+Q asks to save the journal ('$(xdotool getwindowname "$ask")')"
  shot report-quit
  eval "$(xdotool getwindowgeometry --shell "$ask")"
  echo "question at $X,$Y ${WIDTH}x$HEIGHT" >>"$out/report.log"
  xdotool mousemove --sync $((X + 89)) $((Y + 88)) click 1
else
  bad "Ctrl+Q asks to save the journal"
fi
for i in $(seq 1 150); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$app" 2>/dev/null; then
  shot stuck-report-quit
  bad "Don't Save ends the program"
  kill "$app" 2>/dev/null
else
  wait "$app" && ok "Don't Save ends the program with exit code 0" || bad "Don't Save ends the program with exit code 0"
fi
summary
