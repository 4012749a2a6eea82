#!/usr/bin/env bash
# Desktop test of the player's own settings and of replays: with a
# settings file that makes C the rise key, C starts a game on the title;
# the game is recorded; R on the title plays it back with its REPLAY mark
# and Escape leaves it; and the simulator replays the recorded file
# headless with every checksum matching. Exits 77 (skipped) without a
# display and Xvfb, xdotool or ImageMagick, or without the generated data.
#   floathop_replay.sh GAME SIM BUILD_DIR
set -uo pipefail
game="$1"
sim="$2"
build="$3"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/game_screen.sh"
need_desktop_game "$build" || exit $?
start_session
start_x 1280x1024 || exit $?

mkdir -p "$work/config/floathop"
printf '[keys]\nrise = C\n' >"$work/config/floathop/settings.ini"
start_game "$game" "$build"

fail() {
  echo "FAIL: $*"
  echo "--- program output"; cat "$work/out" "$work/err"
  exit 1
}

wait_for_picture "$work/last.png" "$title_png" is 90 || fail "the title did not show"
window="$(xdotool search --onlyvisible --pid "$game_pid" 2>/dev/null | head -1)"
xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true

# Z is no longer the rise key, so it starts nothing; C does.
xdotool keydown z
sleep 2
xdotool keyup z
game_shot "$work/last.png"
same_picture "$work/last.png" "$title_png" || fail "Z started a game although C is the rise key"
xdotool keydown c
wait_for_picture "$work/last.png" "$title_png" not 60 || { xdotool keyup c; fail "C did not start a game"; }
sleep 3
xdotool keyup c
echo "C started the game"

# Pause, then the last item of the pause menu goes back to the title; the
# game is kept as a replay.
press Escape
wait_for_still "$work/pause.png" 20 || fail "the picture did not hold still after Escape"
press Up
wait_for_picture "$work/last.png" "$work/pause.png" not 20 || fail "the pause menu cursor did not move"
press Return
wait_for_picture "$work/last.png" "$title_png" is 30 || fail "the pause menu did not go back to the title"
replays="$work/data/floathop/replays"
[ -s "$replays/last.rep" ] && [ -s "$replays/best.rep" ] || fail "no replay was kept in $replays"
echo "the game was kept as a replay"

# R plays the best game; Escape ends it and leaves the game on the title.
press r
wait_for_picture "$work/replay.png" "$title_png" not 30 || fail "R did not play the replay"
sleep 1
game_shot "$work/replay.png"
# The mark's corner is dark under white letters in every replayed frame.
convert "$work/replay.png" -crop 48x12+580+10 -threshold 90% -format '%[fx:round(mean*1000)]' info: \
  >"$work/mark" 2>/dev/null
[ "$(cat "$work/mark")" -gt 0 ] || fail "no REPLAY mark"
press Escape
wait_for_picture "$work/last.png" "$title_png" is 30 || fail "Escape did not end the replay"
sleep 1
kill -0 "$game_pid" 2>/dev/null || fail "the Escape that ended the replay also quit the game"
echo "the replay played and Escape went back to the title"

press Escape
for _ in $(seq 300); do kill -0 "$game_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$game_pid" 2>/dev/null && fail "Escape on the title did not end the game"
wait "$game_pid" || fail "exit code $?"

# The file recorded in the real window plays headless, every check matching.
mkdir "$work/sim"
ln -s "$build/dat.FRA" "$work/sim/dat.FRA"
(cd "$work/sim" && XDG_RUNTIME_DIR="$work" "$sim" --replay "$replays/last.rep") || fail "the simulator refused the replay"
echo "desktop replay: ok"
