#!/usr/bin/env bash
# Runs inside xvfb-run (started by tests/e2e/run): the application shell's
# main road. The program starts and runs its event loop, shows its frame
# with the menu bar, and quits through File > Exit (Ctrl+Q) and through
# closing the frame (its close box, or Alt+F4), each time with exit code 0 and the settings
# file written. Start-up and quit with no modified table raise no alert; a
# program still running after the key is photographed for the reason. Prints one line per check and ends with "N passed, M failed".
set -u
source "$(dirname "$0")/lib.sh"
cd "$(dirname "$exe")"
ini="$WINEPREFIX/drive_c/windows/QOB.INI"

start() {
  rm -f "$ini"
  start_qob "$out/shell-$1.log"
}

finish() {  # $1 label
  for i in $(seq 1 150); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$app" 2>/dev/null; then
    # A modal alert (the quit question, low memory) would hold the program
    # here: keep what the screen shows.
    /usr/bin/import -window root "$out/shell-stuck-${1// /_}.png" 2>/dev/null
    bad "$1 ends the program"
    kill "$app" 2>/dev/null
    return
  fi
  wait "$app"; rc=$?
  if [ "$rc" = 0 ]; then ok "$1 ends the program with exit code 0"; else bad "$1 exit code 0 (got $rc)"; fi
  if ini_text "$ini" | grep -q '^Zoomed='; then ok "$1 leaves the settings file written"
  else bad "$1 leaves the settings file written"; fi
}

start exit
if [ -n "$wid" ]; then ok "frame window appears"; else bad "frame window appears"; fi
sleep 2
/usr/bin/import -window root "$out/shell-frame.png" && ok "screenshot saved" || bad "screenshot saved"
if [ -n "$wid" ]; then
  # Without a settings file the splash screen shows and holds the mouse
  # for a while, and a key sent before the frame takes the keyboard is
  # lost (under load that can be longer than any fixed wait): the key goes
  # once the File menu has dropped down and closed again.
  wait_ready || echo "the File menu never dropped down" >>"$out/shell-exit.log"
  keys ctrl+q
fi
finish "File > Exit"

start close
if [ -n "$wid" ]; then
  sleep 2
  # The frame's close box first (Wine draws it 15 pixels in from the right
  # edge of the caption); without a window manager a key reaches the frame
  # only once it has the focus, so the later tries click into it and send
  # Alt+F4.
  for try in 1 2 3; do
    eval "$(xdotool getwindowgeometry --shell "$wid" 2>/dev/null)"
    if [ "$try" = 1 ]; then
      xdotool mousemove --sync $((X + WIDTH - 15)) $((Y + 13)) click 1 2>/dev/null
    else
      xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1 2>/dev/null
      sleep 0.5
      xdotool key --window "$wid" alt+F4 2>/dev/null || xdotool key alt+F4
    fi
    echo "close try $try" >>"$out/shell-close.log"
    for i in $(seq 1 30); do kill -0 "$app" 2>/dev/null || break 2; sleep 0.1; done
  done
fi
finish "closing the frame"
summary
