#!/usr/bin/env bash
# Runs inside xvfb-run: what only Windows shows of a new user's first
# hour. A launch dialog stays in front of the frame when the table behind
# it is clicked; File > Page Setup… and Print… on a machine without a
# printer each show the alert that says so, never nothing; so does Send
# Mail… (Wine's mail client hands the message to the desktop and reports it
# sent). Sort's "Replace table"
# ticks and clears at a click; a report's box menu marks the options that
# are on; Help > Contents without a help file leaves the keyboard with the
# program.
# Screenshots are kept as firsthour-*.png.
# Prints one line per check and ends with "N passed, M failed".
set -u
source "$(dirname "$0")/lib.sh"
start_with_heights "$out/firsthour.log"
wait_ready && ok "the program answers the keyboard" || bad "the program answers the keyboard"

# Black pixels of the window $2's rectangle in the screenshot $1.
ink_of() {
  eval "$(xdotool getwindowgeometry --shell "$2")"
  count_colour "$out/$1.png" "$X" "$Y" "$WIDTH" "$HEIGHT" '#000000'
}

# Analyze > Distribution of Y, then a click on the table window beside
# the dialog: the dialog is still drawn in front and still answers Escape.
menu_keys a Return
dlg=$(wait_window '^Distribution$' 20)
if [ -n "$dlg" ]; then
  sleep 1
  shot firsthour-launch
  before=$(ink_of firsthour-launch "$dlg")
  eval "$(xdotool getwindowgeometry --shell "$dlg")"
  dx=$X dy=$Y dw=$WIDTH
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  # The table's grid, left of the dialog or below it.
  if [ $((dx - X)) -gt 60 ]; then px=$((X + 30)) py=$((dy + 60)); else px=$((dx + dw / 2)) py=$((Y + HEIGHT - 60)); fi
  xdotool mousemove --sync "$px" "$py" click 1 2>/dev/null
  sleep 1
  shot firsthour-launch-clicked
  after=$(ink_of firsthour-launch-clicked "$dlg")
  [ "${after:-0}" -gt $((before * 9 / 10)) ] && ok "the launch dialog stays in front after a click on the table ($after of $before black pixels)" ||
    bad "the launch dialog stays in front after a click on the table ($after of $before black pixels)"
  # The frame takes no input while the dialog is up: its menus stay shut,
  # and the keys still go to the dialog.
  keys alt+f
  sleep 1.5
  if [ -z "$(menu_popup)" ]; then
    ok "the frame's menus stay shut while the launch dialog is up"
  else
    bad "the frame's menus stay shut while the launch dialog is up"
    keys Escape Escape
  fi
  keys Escape
  wait_gone "$dlg" 10 && ok "Escape, with no click on the dialog, ends it" || bad "Escape, with no click on the dialog, ends it"
else
  bad "the launch dialog opens"
fi

# A File menu command ($1: the keys after Alt+F) shows a window of its own
# that Return (or Escape) closes; $2 names the check, $3 the screenshot.
says_something() {
  wait_ready >/dev/null
  menu_keys f "$@" || { bad "$label: the File menu drops down"; return; }
  local w
  w=$(wait_other_window 15)
  if [ -n "$w" ]; then
    sleep 1
    shot "$shot"
    ok "$label shows a message ($(xdotool getwindowname "$w" 2>/dev/null))"
    eval "$(xdotool getwindowgeometry --shell "$w")"
    xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + 5)) 2>/dev/null
    keys Return
    wait_gone "$w" 10 || keys Escape
    wait_gone "$w" 10 && ok "$label: its message closes" || bad "$label: its message closes"
  else
    shot "$shot"
    bad "$label shows a message (screen in $shot.png)"
  fi
}

label="File > Page Setup…" shot=firsthour-pagesetup says_something Down Down Down Down Down Down Down Down Return
label="File > Print…" shot=firsthour-print says_something Down Down Down Down Down Down Down Down Down Return

# Tables > Sort…: a click on "Replace table" ticks the box, a second click
# clears it (dark pixels of the box against its empty frame).
wait_ready >/dev/null
menu_keys t Down Down Return
dlg=$(wait_window '^Sort$' 20)
if [ -n "$dlg" ]; then
  sleep 1
  eval "$(xdotool getwindowgeometry --shell "$dlg")"
  bx=$((X + 300)) by=$((Y + 244))
  shot firsthour-sort-empty
  empty=$(count_dark "$out/firsthour-sort-empty.png" "$bx" "$by" 16 18)
  xdotool mousemove --sync $((X + 312)) $((Y + 253)) click 1
  sleep 1
  shot firsthour-sort-ticked
  ticked=$(count_dark "$out/firsthour-sort-ticked.png" "$bx" "$by" 16 18)
  xdotool mousemove --sync $((X + 360)) $((Y + 253)) click 1
  sleep 1
  shot firsthour-sort-cleared
  cleared=$(count_dark "$out/firsthour-sort-cleared.png" "$bx" "$by" 16 18)
  [ "${ticked:-0}" -gt $((${empty:-0} + 8)) ] && ok "a click ticks Sort's Replace table ($empty, then $ticked dark pixels)" ||
    bad "a click ticks Sort's Replace table ($empty, then $ticked dark pixels)"
  [ "${cleared:-0}" -lt $((${ticked:-0} - 8)) ] && ok "a click on its label clears it again ($cleared dark pixels)" ||
    bad "a click on its label clears it again ($cleared dark pixels)"
  keys Escape
  wait_gone "$dlg" 10 || keys Escape
else
  bad "Tables > Sort… opens its dialog"
fi

# A report's box button menu marks the options that are on: Text Reports
# (the first item) is on, Normal Quantile Plot (the sixth) is off.
distribution_of_column1 || bad "the Distribution report shows its histogram"
sleep 1
click_frame 31 510
m=""
for _ in $(seq 1 30); do m=$(menu_popup); [ -n "$m" ] && break; sleep 0.1; done
if [ -n "$m" ]; then
  sleep 0.5
  shot firsthour-marks
  eval "$(xdotool getwindowgeometry --shell "$m")"
  on=$(count_dark "$out/firsthour-marks.png" $((X + 2)) $((Y + 2)) 16 15)
  off=$(count_dark "$out/firsthour-marks.png" $((X + 2)) $((Y + 2 + 5 * 17)) 16 15)
  [ "${on:-0}" -gt 8 ] && [ "${off:-0}" -lt 3 ] && ok "the box menu shows a check mark beside an option that is on only ($on and $off dark pixels)" ||
    bad "the box menu shows a check mark beside an option that is on only ($on and $off dark pixels)"
  keys Escape
else
  bad "the report's box button drops its menu down"
fi

# Help > Contents with no help file beside the program: no box of the help
# engine's own (closing one left no window with the keyboard), a box of the
# program's that says help is not there, and the next key works with no
# click in between.
others() {
  xdotool search --onlyvisible --name '.*' 2>/dev/null | while read -r w; do
    xdotool getwindowgeometry "$w" 2>/dev/null | grep -q 'Geometry: [0-9]\{3,\}x[0-9]\{2,\}' || continue
    xdotool search --onlyvisible --classname 'qob.exe' 2>/dev/null | grep -qx "$w" || echo "$w"
  done | sort
}
wait_ready >/dev/null
before=$(others)
menu_keys h Return
sleep 2
shot firsthour-help
foreign=$(comm -13 <(echo "$before") <(others) | head -1)
[ -z "$foreign" ] && ok "Help > Contents without a help file puts up no help engine's box" ||
  bad "Help > Contents without a help file puts up no help engine's box ($(xdotool getwindowname "$foreign" 2>/dev/null))"
if [ -n "$foreign" ]; then
  eval "$(xdotool getwindowgeometry --shell "$foreign")"
  keys Tab Return
  wait_gone "$foreign" 5
  sleep 1
fi
# The program's own box says that help is not there.
box=$(wait_other_window 5)
if [ -n "$box" ]; then
  ok "Help > Contents without a help file says so in a box of the program's"
  keys Return
  wait_gone "$box" 5 || bad "Return closes the box that says help is not available"
else
  bad "Help > Contents without a help file says so in a box of the program's"
fi
keys alt+f
m=""
for _ in $(seq 1 30); do m=$(menu_popup); [ -n "$m" ] && break; sleep 0.1; done
[ -n "$m" ] && ok "Alt+F after Help > Contents drops the File menu down without a click" ||
  { shot firsthour-help-keys; bad "Alt+F after Help > Contents drops the File menu down without a click (screen in firsthour-help-keys.png)"; }
keys Escape Escape

# Send Mail… says where the message went: Wine's mail client hands it to
# the desktop, which here has no mail program and shows nothing.
menu_keys f Up Up Return
box=$(wait_other_window 10)
if [ -n "$box" ]; then
  ok "Send Mail… says the message went to the mail program"
  keys Return
  wait_gone "$box" 5 || bad "Return closes the Send Mail box"
else
  shot firsthour-mail
  bad "Send Mail… says the message went to the mail program (screen in firsthour-mail.png)"
fi

# Escape closes the About box, as it closes any box.
menu_keys h a
about=$(wait_window '^About QOB$' 20)
if [ -n "$about" ]; then
  sleep 1
  keys Escape
  wait_gone "$about" 10 && ok "Escape closes the About box" || { shot firsthour-about; bad "Escape closes the About box (screen in firsthour-about.png)"; }
else
  bad "Help > About QOB... shows the About box"
fi

quit_qob "Ctrl+Q after the messages"
summary
