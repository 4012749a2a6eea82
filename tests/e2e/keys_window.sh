#!/usr/bin/env bash
# Desktop test of the keyboard and the window: on a virtual X server with a
# window manager, keys typed by xdotool must reach GetAllKeyStates of a
# running program with the right key codes, and closing the window the way
# a user does (Alt+F4 through the window manager) must make ProcessMessage
# return -1. Uses the current display when there is one; exits 77 (skipped)
# when neither a display nor Xvfb is available.
set -uo pipefail
prog="$1"
command -v xdotool >/dev/null || { echo "xdotool missing"; exit 77; }

source "$(dirname "$0")/game_screen.sh"
start_session
start_x 1280x1024 || exit $?

cd "$work"
SDL_AUDIODRIVER=dummy XDG_RUNTIME_DIR="$work" "$prog" >"$work/out" 2>"$work/err" &
prog_pid=$!
pids+=($prog_pid)

fail() {
  echo "FAIL: $*"
  echo "--- program output"; cat "$work/out"
  echo "--- program log"; tail -20 "$work/err"
  exit 1
}

for _ in $(seq 150); do grep -q READY "$work/out" && break; sleep 0.1; done
grep -q READY "$work/out" || fail "the program did not start"
window=""
for _ in $(seq 100); do
  window="$(xdotool search --onlyvisible --name 'ferro keys window' 2>/dev/null | head -1)"
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || fail "no window appeared"
xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
sleep 0.5

# X key names and the library codes they must arrive as.
keys=(z:2C Left:CB Return:1C Escape:01 F12:58 Shift_R:36 KP_Divide:B5 Delete:D3 5:06)
for pair in "${keys[@]}"; do
  name="${pair%%:*}"
  code="${pair##*:}"
  xdotool keydown "$name"
  sleep 0.15
  xdotool keyup "$name"
  for _ in $(seq 30); do grep -q "KEY $code UP" "$work/out" && break; sleep 0.1; done
  grep -q "KEY $code DOWN" "$work/out" || fail "$name did not arrive as $code down"
  grep -q "KEY $code UP" "$work/out" || fail "$name did not arrive as $code up"
done

xdotool key --clearmodifiers alt+F4
for _ in $(seq 100); do kill -0 "$prog_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$prog_pid" 2>/dev/null && fail "the program did not end after its window was closed"
wait "$prog_pid"
rc=$?
grep -q CLOSED "$work/out" || fail "ProcessMessage did not report the close"
grep -q "AGAIN -1 -1" "$work/out" || fail "ProcessMessage did not keep returning -1"
[ "$rc" -eq 0 ] || fail "exit code $rc"
echo "keys and close: ok"
cat "$work/out"
