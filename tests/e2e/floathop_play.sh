#!/usr/bin/env bash
# Desktop test of a whole session of the game as a player has it: the game
# starts full screen in a folder holding only its packed data, the title
# shows, holding Z starts a game once the title music plays, play runs,
# Escape pauses, the pause menu goes back to the title, and Escape on the
# title ends the program with exit code 0. What the screen shows is checked
# from shots of the X server. Uses the current display when there is one;
# exits 77 (skipped) without a display and Xvfb, xdotool or ImageMagick, or
# without the generated data.
#   floathop_play.sh GAME BUILD_DIR
set -uo pipefail
game="$1"
build="$2"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/game_screen.sh"
need_desktop_game "$build" || exit $?
start_session
start_x 1280x1024 || exit $?

start_game "$game" "$build"

fail() {
  echo "FAIL: $*"
  echo "--- program output"; cat "$work/out" "$work/err"
  [ -f "$work/last.png" ] && cp "$work/last.png" "${TMPDIR:-/tmp}/floathop_play_fail.png" &&
    echo "last shot: ${TMPDIR:-/tmp}/floathop_play_fail.png"
  exit 1
}
alive() { kill -0 "$game_pid" 2>/dev/null || fail "the game ended early"; }

window=""
for _ in $(seq 300); do
  window="$(xdotool search --onlyvisible --pid "$game_pid" 2>/dev/null | head -1)"
  [ -n "$window" ] && break
  alive
  sleep 0.1
done
[ -n "$window" ] || fail "no window appeared"

# Loading ends on the title picture, pixel for pixel.
wait_for_picture "$work/last.png" "$title_png" is 90 || fail "the title did not show"
echo "title shown"
# The first window may have been replaced while the renderer started.
window="$(xdotool search --onlyvisible --pid "$game_pid" 2>/dev/null | head -1)"
echo "window: $(xdotool getwindowname "$window") $(xdotool getwindowgeometry "$window" | tail -1)"
xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true

# Z held on the title starts the game as soon as the title music plays; the
# music fades out first. Held on in play, it keeps her up by the ceiling.
xdotool keydown z
wait_for_picture "$work/last.png" "$title_png" not 60 || { xdotool keyup z; fail "no game started"; }
cp "$work/last.png" "$work/play1.png"
sleep 1
game_shot "$work/play2.png"
xdotool keyup z
alive
same_picture "$work/play1.png" "$work/play2.png" && fail "the play screen does not move"
echo "play running"

press Escape
wait_for_still "$work/pause.png" 20 || fail "the picture did not hold still after Escape"
cp "$work/pause.png" "$work/last.png"
same_picture "$work/pause.png" "$title_png" && fail "Escape in play went to the title"
alive
echo "paused"

# Up from the first item wraps to the last one, back to the title.
press Up
wait_for_picture "$work/last.png" "$work/pause.png" not 20 || fail "the pause menu cursor did not move"
press Return
wait_for_picture "$work/last.png" "$title_png" is 30 || fail "the pause menu did not go back to the title"
echo "back on the title"

press Escape
for _ in $(seq 300); do kill -0 "$game_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$game_pid" 2>/dev/null && fail "Escape on the title did not end the game"
wait "$game_pid"
rc=$?
[ "$rc" -eq 0 ] || fail "exit code $rc"
# The game turns the library's log file off.
[ -e "$work/run/Log.txt" ] && fail "the game wrote Log.txt"
echo "whole session: ok"
