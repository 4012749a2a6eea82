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

work="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ]; then
  command -v Xvfb >/dev/null || { echo "Xvfb missing"; exit 77; }
  command -v openbox >/dev/null || { echo "openbox missing"; exit 77; }
  # Xvfb picks a free display itself and writes its number to fd 5.
  Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp 5>"$work/display" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || { echo "Xvfb did not start"; exit 1; }
  export DISPLAY=":$(head -1 "$work/display")"
  HOME="$work" openbox --sm-disable >/dev/null 2>&1 &
  pids+=($!)
  sleep 1
fi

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
