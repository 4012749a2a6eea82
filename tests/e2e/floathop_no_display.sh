#!/usr/bin/env bash
# Without a display, or with one whose X server is not there, the game ends
# at once with exit code 255 and one line on stderr that says so.
set -uo pipefail
game="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

fail=0
check() {  # what, expected text, then the environment changes
  local what="$1" text="$2"
  shift 2
  local rc=0
  env "$@" SDL_AUDIODRIVER=dummy XDG_RUNTIME_DIR="$work" timeout 20 "$game" >out.txt 2>err.txt || rc=$?
  if [ "$rc" -ne 255 ] || ! grep -q "$text" err.txt || [ "$(wc -l <err.txt)" -ne 1 ]; then
    echo "$what: exit code $rc, stderr:"; cat err.txt
    fail=1
  else
    echo "$what: $(cat err.txt)"
  fi
}
check "no DISPLAY" "no display: DISPLAY is not set" -u DISPLAY -u WAYLAND_DISPLAY
# A display number no X server uses: the connection is refused.
check "no X server" 'could not be opened on display ":87"' -u WAYLAND_DISPLAY DISPLAY=:87
exit "$fail"
