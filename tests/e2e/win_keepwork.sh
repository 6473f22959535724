#!/usr/bin/env bash
# Runs inside xvfb-run: nothing the user changed is thrown away by a key.
# - A row added to heights (named on the command line), Ctrl+W: Escape at
#   "Save changes to "heights" before closing?" keeps the table open and
#   changed (a second Ctrl+W asks again; Escape had answered Don't Save).
# - File > Open of heights.txt again brings the changed table to the front:
#   Ctrl+W then asks (a second, unchanged "heights" closed without a word).
# - Escape at the question Ctrl+Q raises keeps the program running.
# Screenshots: keepwork-question.png, keepwork-reopened.png.
set -u
source "$(dirname "$0")/lib.sh"
cd "$(dirname "$exe")" || exit

# The keys $1 and the question they raise; asked is its window, empty
# when none came within $2 seconds. The keys go to the frame, which has
# the focus back once an alert or dialog is gone.
ask() {
  sleep 0.5
  keys "$1"
  asked=$(wait_other_window "$2") || asked=""
}

start_with_table heights.txt
# Rows > Add Rows… (the menu's twelfth item, past two separators), one row.
menu_keys r Down Down Down Down Down Down Down Down Down Down Down Return
if dlg=$(wait_other_window 15); then
  sleep 0.5
  keys 1 Return
  wait_gone "$dlg" 10 && ok "Add Rows adds a row" || bad "Add Rows adds a row"
else
  bad "Rows > Add Rows… opens its dialog"
fi

ask ctrl+w 15
if [ -n "$asked" ]; then
  ok "Ctrl+W on the changed table asks first"
  sleep 0.5
  shot keepwork-question
  keys Escape
  wait_gone "$asked" 10 && ok "Escape ends the question" || bad "Escape ends the question"
  ask ctrl+w 10
  if [ -n "$asked" ]; then
    ok "after Escape the table is still open and changed: Ctrl+W asks again"
    sleep 0.3
    keys Escape
    wait_gone "$asked" 10
  else
    bad "after Escape the table is still open and changed: Ctrl+W asks again (Escape discarded the changes)"
  fi
else
  bad "Ctrl+W on the changed table asks first"
fi

# File > Open… (Ctrl+O) with the same file.
sleep 0.5
keys ctrl+o
if dlg=$(wait_window '^Open Data Table$' 20); then
  sleep 0.5
  eval "$(xdotool getwindowgeometry --shell "$dlg")"
  xdotool mousemove --sync $((X + 200)) $((Y + 100)) 2>/dev/null
  keys alt+n
  sleep 0.3
  xdotool type --delay 30 "$(winepath -w "$out/heights.txt")"
  sleep 0.3
  keys Return
  wait_gone "$dlg" 15 && ok "Open ends the dialog" || bad "Open ends the dialog"
  sleep 1.5
  shot keepwork-reopened
  ask ctrl+w 10
  if [ -n "$asked" ]; then
    ok "the changed table is in front after File > Open of its file: Ctrl+W asks"
    sleep 0.3
    keys Escape
    wait_gone "$asked" 10
  else
    bad "the changed table is in front after File > Open of its file: Ctrl+W asks (a second heights opened)"
  fi
else
  bad "Ctrl+O opens the Open Data Table dialog"
fi

ask ctrl+q 15
if [ -n "$asked" ]; then
  sleep 0.3
  keys Escape
  wait_gone "$asked" 10
  sleep 1
  kill -0 "$app" 2>/dev/null && ok "Escape at the quit's save question keeps the program running" ||
    bad "Escape at the quit's save question keeps the program running"
else
  bad "Ctrl+Q with the changed table asks first"
fi
ask ctrl+q 15
if [ -n "$asked" ]; then
  sleep 0.5
  eval "$(xdotool getwindowgeometry --shell "$asked")"
  xdotool mousemove --sync $((X + 89)) $((Y + 88)) click 1
fi
wait_program_end "Don't Save at the question Ctrl+Q raises" 20
summary
