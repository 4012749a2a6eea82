#!/usr/bin/env bash
# Runs a command on a fresh virtual X server with a window manager, as on a
# desktop. Uses the current display when there is one.
set -euo pipefail
if [ -n "${DISPLAY:-}" ]; then exec "$@"; fi
display=":$((90 + RANDOM % 400))"
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $wm $xvfb 2>/dev/null || true' EXIT
export DISPLAY="$display"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
wm=$!
sleep 0.5
"$@"
