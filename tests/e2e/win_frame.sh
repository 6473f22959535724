#!/usr/bin/env bash
# Runs inside xvfb-run: drives QOB.exe with xdotool. Prints one line per
# check and ends with "N passed, M failed".
set -u
source "$(dirname "$0")/lib.sh"
cd "$(dirname "$exe")"

start_qob "$out/qob.log"
if [ -n "$wid" ]; then ok "frame window appears"; else bad "frame window appears"; fi
caption=$( [ -n "$wid" ] && xdotool getwindowname "$wid" 2>/dev/null)
if [ "$caption" = "QOB" ]; then ok "caption reads QOB"; else bad "caption reads QOB (got '$caption')"; fi

sleep 2
/usr/bin/import -window root "$out/frame.png" && ok "screenshot saved" || bad "screenshot saved"
# Toolbar strip, MDI client and status bar are distinct colours: count them
# along a vertical line through the frame.
if [ -n "$wid" ]; then
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  colours=$(/usr/bin/convert "$out/frame.png" -crop 1x$((HEIGHT - 40))+$((X + 60))+$((Y + 40)) -unique-colors txt:- | grep -c '#')
  if [ "${colours:-0}" -ge 3 ]; then ok "toolbar, MDI client and status bar drawn"; else bad "toolbar, MDI client and status bar drawn ($colours colours)"; fi
fi

# A second start with a file hands the name over and exits at once with 0.
echo "a	b" > "$out/handoff.txt"
timeout 30 wine "$exe" "$(winepath -w "$out/handoff.txt")" >/dev/null 2>&1
rc=$?
if [ "$rc" = 0 ] && kill -0 "$app" 2>/dev/null; then ok "second start hands over and exits 0"; else bad "second start hands over and exits 0 (rc $rc)"; fi

# File > Exit through its accelerator, once the program answers keys.
if [ -n "$wid" ]; then quit_qob "Ctrl+Q"; else bad "Ctrl+Q ends the program"; fi
summary
