#!/usr/bin/env bash
# Starts a program from / and passes once it has brought up a visible
# window and is still running a second later; then stops it. On failure
# prints what it saw and the program's output.
#   expect-window.sh LOG COMMAND [ARGS...]
set -uo pipefail
log="$1"
shift
(cd / && exec "$@") >"$log" 2>&1 &
pid=$!
window=""
for _ in $(seq 300); do
  window="$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -1 || true)"
  [ -n "$window" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
sleep 1
alive=0
kill -0 "$pid" 2>/dev/null && alive=1 && kill "$pid"
wait "$pid" 2>/dev/null || true
[ -n "$window" ] && [ "$alive" = 1 ] && exit 0
echo "window: ${window:-none}, still running: $alive"
cat "$log"
exit 1
