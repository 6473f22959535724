#!/usr/bin/env bash
# Runs inside xvfb-run: a table named on the command line opens in its grid
# (the screenshot is kept), and Ctrl+Q ends the program without a question
# while the unchanged table is open. Prints one line per check and ends with
# "N passed, M failed".
set -u
source "$(dirname "$0")/lib.sh"
data=$(cd "$(dirname "$0")/data" && pwd)
cd "$(dirname "$exe")"
cp "$data/sheet.QOB" "$out/sheet.QOB"

start_qob "$out/sheet.log" "$(winepath -w "$out/sheet.QOB")"
if [ -n "$wid" ]; then ok "frame window appears with a table named"; else bad "frame window appears with a table named"; fi
sleep 3
/usr/bin/import -window root "$out/sheet-open.png" && ok "screenshot saved" || bad "screenshot saved"
if [ -n "$wid" ]; then
  quit_qob "Ctrl+Q with the unchanged table open"
else
  bad "Ctrl+Q ends the program with the unchanged table open"
fi
summary
