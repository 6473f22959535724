#!/usr/bin/env bash
# Runs inside xvfb-run: the Windows clipboard of the program under Wine is
# the X clipboard. host_program_tests (XClipboard) copies text; xclip reads
# it; xclip puts text, which the program pastes. Ends with "N passed, M failed".
set -u
source "$(dirname "$0")/lib.sh"
exe=$(dirname "$QOB_EXE")/../progtest/host_program_tests.exe
if ! command -v xclip >/dev/null; then
  echo "skipped: X clipboard check (xclip is missing; scripts/setup installs it)"
  summary
  exit 0
fi
if [ ! -f "$exe" ]; then
  bad "program tests built ($exe)"
  summary
  exit 1
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
winDir=$(winepath -w "$dir" 2>/dev/null)
(cd "$(dirname "$exe")" && QOB_XCLIP_DIR=$winDir WINEDLLOVERRIDES="$WINEDLLOVERRIDES;mapi32=n" \
  timeout 120 wine "$exe" --gtest_filter='XClipboard.*' >"$out/xclip_tests.log" 2>/dev/null) &
app=$!
for _ in $(seq 400); do [ -e "$dir/copied" ] && break; sleep 0.1; done
if [ -e "$dir/copied" ]; then
  # The program's text as X programs get it: UTF-8, the return a line end.
  got=$(timeout 10 xclip -o -selection clipboard 2>/dev/null | od -An -c | tr -s ' ')
  want=$(printf 'Mean\t12.5\n''Gr\xc3\xb6\xc3\x9fe Caf\xc3\xa9 \xcf\x80\xe2\x89\xa4\xe2\x88\x9e' | od -An -c | tr -s ' ')
  want_cr=$(printf 'Mean\t12.5\r''Gr\xc3\xb6\xc3\x9fe Caf\xc3\xa9 \xcf\x80\xe2\x89\xa4\xe2\x88\x9e' | od -An -c | tr -s ' ')
  want_crlf=$(printf 'Mean\t12.5\r\n''Gr\xc3\xb6\xc3\x9fe Caf\xc3\xa9 \xcf\x80\xe2\x89\xa4\xe2\x88\x9e' | od -An -c | tr -s ' ')
  if [ "$got" = "$want" ] || [ "$got" = "$want_cr" ] || [ "$got" = "$want_crlf" ]; then ok "xclip reads the copied text"
  else bad "xclip reads the copied text (got:$got)"; fi
else
  bad "the program copied its text"
fi
printf 'Gr\xc3\xb6\xc3\x9fe \xcf\x80 from X\t7.25' | timeout 10 xclip -selection clipboard -i 2>/dev/null
sleep 0.5
touch "$dir/put"
wait "$app"
rc=$?
while read -r name; do ok "$name"; done < <(sed -n 's/^\[       OK \] \([^ ]*\).*/\1/p' "$out/xclip_tests.log")
while read -r name; do bad "$name"; done < <(sed -n 's/^\[  FAILED  \] \([^ ]*\) (.*/\1/p' "$out/xclip_tests.log")
grep -q '^\[  SKIPPED \]' "$out/xclip_tests.log" && bad "X clipboard test skipped"
[ "$rc" = 0 ] || [ "$fail" != 0 ] || bad "X clipboard test exit code 0 (got $rc)"
summary
