# Sourced by the win_*.sh scripts: the check counters, the closing line,
# and starting the program until its frame window shows.
pass=0; fail=0
ok() { echo "ok: $1"; pass=$((pass + 1)); }
bad() { echo "FAILED: $1"; fail=$((fail + 1)); }
out=$QOB_E2E_OUT
exe=$QOB_EXE

# Prints the closing line and sets the exit status.
summary() {
  echo "$pass passed, $fail failed"
  [ "$fail" = 0 ]
}

# Starts QOB.exe in the background with its output in $1 and the rest as
# its arguments; sets app (the process) and wid (its frame window, empty if
# none showed).
start_qob() {
  local log=$1
  shift
  wine "$exe" "$@" >"$log" 2>&1 &
  app=$!
  # The frame by its caption: the splash screen and the palettes are
  # windows of the program's class too, and come and go during start-up.
  wid=$(timeout 40 xdotool search --sync --onlyvisible --name '^QOB$' 2>/dev/null | head -1)
  [ -n "$wid" ] || wid=$(timeout 20 xdotool search --sync --onlyvisible --classname 'qob.exe' 2>/dev/null | head -1)
}
