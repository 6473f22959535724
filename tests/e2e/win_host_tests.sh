#!/usr/bin/env bash
# Runs inside xvfb-run: the host's window-procedure tests (each message of
# the frame and child procedures' tables, Ctrl+C as Edit's Copy) and the
# photographs of the Open, Save and Text Import Options dialogs, kept as
# PNG files in QOB_E2E_OUT. Ends with "N passed, M failed".
set -u
source "$(dirname "$0")/lib.sh"
exe=$(dirname "$QOB_EXE")/host_win_tests.exe
if [ ! -f "$exe" ]; then
  bad "host window tests built ($exe)"
  summary
  exit 1
fi
cd "$(dirname "$exe")"
# A fresh Wine session: input and focus left by the scripts before must
# not reach the dialogs.
wineserver -w
rm -f "$out"/open_dialog.* "$out"/save_dialog.* "$out"/text_import_options.* "$out"/about_box.* "$out"/splash_screen.*
QOB_SHOT_DIR=$(winepath -w "$out") timeout 120 wine "$exe" >"$out/host_win_tests.log" 2>&1
rc=$?
while read -r name; do ok "$name"; done < <(sed -n 's/^\[       OK \] \([^ ]*\).*/\1/p' "$out/host_win_tests.log")
while read -r name; do bad "$name"; done < <(sed -n 's/^\[  FAILED  \] \([^ ]*\) (.*/\1/p' "$out/host_win_tests.log")
if grep -q '^\[  SKIPPED \]' "$out/host_win_tests.log"; then bad "host window tests skipped (no display?)"; fi
[ "$rc" = 0 ] || [ "$fail" != 0 ] || bad "host window tests exit code 0 (got $rc)"
for shot in open_dialog save_dialog text_import_options about_box splash_screen; do
  if [ -f "$out/$shot.bmp" ] && /usr/bin/convert "$out/$shot.bmp" "$out/$shot.png" 2>/dev/null; then
    ok "screenshot $shot.png"
  else
    bad "screenshot $shot.png"
  fi
done
summary
