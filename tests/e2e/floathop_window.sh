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
"$game" &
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
xdotool windowactivate --sync "$window" key --clearmodifiers alt+F4

for _ in $(seq 100); do
  if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid"
    rc=$?
    echo "exit code $rc"
    exit "$rc"
  fi
  sleep 0.1
done
echo "the game did not end after its window was closed"
exit 1
