#!/usr/bin/env bash
# The game opens a real window on the X server and exits with 0 when the
# window manager closes it. Needs DISPLAY (see scripts/with-x11.sh).
set -euo pipefail
game="$1"
[ -n "${DISPLAY:-}" ] || { echo "no X server"; exit 77; }
command -v xdotool >/dev/null || { echo "xdotool missing"; exit 77; }

work="$(mktemp -d)"
trap 'rm -rf "$work"; kill "$pid" 2>/dev/null || true' EXIT
cd "$work"
# A lock folder of its own: another copy of the game running on this machine
# (someone playing, a parallel test run) would make this one refuse to start.
SDL_AUDIODRIVER=dummy XDG_RUNTIME_DIR="$work" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" "$game" &
pid=$!

window=""
for _ in $(seq 100); do
  window="$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -1 || true)"
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "no window appeared"; exit 1; }
echo "window $window: $(xdotool getwindowname "$window")"
sleep 1

# Ask the window manager to close it, again if a busy machine lets the first
# request arrive before the window took the focus.
for _ in $(seq 5); do
  timeout 5 xdotool windowactivate --sync "$window" key --clearmodifiers alt+F4 2>/dev/null || true
  for _ in $(seq 30); do
    if ! kill -0 "$pid" 2>/dev/null; then
      rc=0
      wait "$pid" || rc=$?
      echo "exit code $rc"
      exit "$rc"
    fi
    sleep 0.1
  done
done
echo "the game did not end after its window was closed"
exit 1
