#!/usr/bin/env bash
# Runs inside xvfb-run: serial capture from a real port. socat makes a
# pseudo-terminal pair; one end becomes COM3 of the Wine prefix (a
# dosdevices link), the other is handed to the program's tests, which
# write readings into it and find them in a column (host_program_tests,
# SerialCapture). Afterwards the line settings the capture chose are read
# back from the terminal. Ends with "N passed, M failed".
set -u
source "$(dirname "$0")/lib.sh"
exe=$(dirname "$QOB_EXE")/../progtest/host_program_tests.exe
port=3
if ! command -v socat >/dev/null; then
  echo "skipped: serial capture (socat is missing; scripts/setup installs it)"
  summary
  exit 0
fi
if [ ! -f "$exe" ]; then
  bad "program tests built ($exe)"
  summary
  exit 1
fi
dir=$(mktemp -d)
link="$WINEPREFIX/dosdevices/com$port"
saved=$(readlink "$link" 2>/dev/null || true)
socat pty,raw,echo=0,link="$dir/dev" pty,raw,echo=0,link="$dir/peer" 2>/dev/null &
socat_pid=$!
for _ in $(seq 50); do [ -e "$dir/dev" ] && [ -e "$dir/peer" ] && break; sleep 0.1; done
cleanup() {
  kill "$socat_pid" 2>/dev/null
  wait "$socat_pid" 2>/dev/null
  if [ -n "$saved" ]; then ln -sfn "$saved" "$link"; else rm -f "$link"; fi
  rm -rf "$dir"
}
trap cleanup EXIT
if [ ! -e "$dir/dev" ]; then
  bad "socat made a pseudo-terminal pair"
  summary
  exit 1
fi
ln -sfn "$dir/dev" "$link"
# Settings the capture must change: any other speed, size, parity and stop bits.
# (A pseudo-terminal keeps neither a character size nor parity checking,
# so those two are not read back.)
stty -F "$dir/dev" 38400 -parodd -cstopb -crtscts -ixon -ixoff
peer=$(winepath -w "$dir/peer" 2>/dev/null)
cd "$(dirname "$exe")"
QOB_SERIAL_PORT=$port QOB_SERIAL_PEER=$peer WINEDLLOVERRIDES="$WINEDLLOVERRIDES;mapi32=n" \
  timeout 120 wine "$exe" --gtest_filter='SerialCapture.*' >"$out/serial_tests.log" 2>/dev/null
rc=$?
while read -r name; do ok "$name"; done < <(sed -n 's/^\[       OK \] \([^ ]*\).*/\1/p' "$out/serial_tests.log")
while read -r name; do bad "$name"; done < <(sed -n 's/^\[  FAILED  \] \([^ ]*\) (.*/\1/p' "$out/serial_tests.log")
grep -q '^\[  SKIPPED \]' "$out/serial_tests.log" && bad "serial capture test skipped"
[ "$rc" = 0 ] || [ "$fail" != 0 ] || bad "serial capture test exit code 0 (got $rc)"
settings=$(stty -F "$dir/dev" -a 2>&1)
for want in "speed 4800 baud" parodd cstopb crtscts ixon ixoff; do
  if grep -qE -- "(^|[ ;])$want([ ;]|\$)" <<<"$settings"; then ok "port set to $want"; else bad "port set to $want (stty: $settings)"; fi
done
summary
