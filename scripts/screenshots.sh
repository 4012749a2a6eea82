#!/usr/bin/env bash
# Plays one game in the real window on a private virtual X server and saves
# the game's picture, taken from the X server, at four moments:
#   docs/title.png   the title
#   docs/pause.png   the pause menu, soon after the boss came
#   docs/play.png    play, the boss firing, the heroine kept in the air
#   docs/result.png  the result screen with its menu
#   docs/replay.png  that game replayed (R on the title), the boss firing
# Needs build/floathop and the generated data (cmake --build build --target
# floathop game_data), Xvfb, openbox, xdotool and ImageMagick.
#   scripts/screenshots.sh [BUILD_DIR] [OUT_DIR]
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
out="$(mkdir -p "${2:-$root/docs}" && cd "${2:-$root/docs}" && pwd)"
title_png="$build/dat/img/board/title.png"
[ -x "$build/floathop" ] && [ -f "$build/dat.FRA" ] && [ -f "$title_png" ] ||
  { echo "build floathop and game_data first"; exit 1; }

source "$root/tests/e2e/game_screen.sh"
start_session
# A screen the size of the game's, so full screen shows it at scale 1.
unset DISPLAY
start_x 640x480 || exit 1

start_game "$build/floathop" "$build"

fail() {
  echo "FAIL: $*"
  grep -hv ALSA "$work/out" "$work/err"
  exit 1
}
step() { echo "$(date +%T) $*"; }

wait_for_picture "$work/title.png" "$title_png" is 90 || fail "the title did not show"
cp "$work/title.png" "$out/title.png"
step "title"

# True when her balloon's yellow shows in her column of picture $1 (light
# effects drawn over it shift the colour a little), between the frames.
balloon_in() {
  convert "$1" -crop 60x420+50+40 -fuzz 10% -fill black +opaque '#FFD23F' -format '%@' info: 2>/dev/null |
    grep -q '^[1-9]'
}

# True when the boss's outline colour shows on the right half of picture $1.
boss_in() {
  convert "$1" -crop 320x480+320+0 -fill black +opaque '#1E1634' -format '%@' info: 2>/dev/null |
    grep -q '^[1-9]'
}

# Small sharp details (bullets, sparks) right of her column of picture $1,
# in parts per 100000: the picture less a blurred copy of itself, counted
# where it differs much. Smooth glows and clouds hardly count.
detail() {
  convert "$1" -crop 510x400+130+40 +repage \( +clone -blur 0x3 \) -compose difference -composite \
    -colorspace gray -threshold 12% -format '%[fx:round(mean*100000)]' info:
}

hover_pid=""
start_hover() {
  python3 "$root/scripts/hover.py" 600 &
  hover_pid=$!
  pids+=($hover_pid)
}
stop_hover() {
  kill "$hover_pid" 2>/dev/null
  wait "$hover_pid" 2>/dev/null
}

# Keeps in $1, for up to 20 seconds and while her balloon is in sight, the
# shot with the most small details (bullets); fails when none was taken.
keep_busiest_shot() {
  local best=0 score deadline=$((SECONDS + 20))
  while ((SECONDS < deadline)); do
    game_shot "$work/now.png"
    balloon_in "$work/now.png" || break
    score="$(detail "$work/now.png")"
    if ((score > best)); then
      best=$score
      cp "$work/now.png" "$1"
    fi
    sleep 1
  done
  ((best > 0))
}

# Z held on the title starts a game once the title music plays.
xdotool keydown z
wait_for_picture "$work/last.png" "$title_png" not 60 || fail "no game started"
xdotool keyup z
step "play"
start_hover

# The boss comes at 500 frames of play and opens fire 140 frames later.
deadline=$((SECONDS + 120))
until game_shot "$work/now.png" && boss_in "$work/now.png"; do
  ((SECONDS < deadline)) || fail "the boss did not come"
done
step "boss"
sleep 4

# Escape pauses, Escape again goes back to the game. Z is the menu's decide
# key, so the hovering stops meanwhile.
stop_hover
press Escape
wait_for_still "$out/pause.png" 20 || fail "the game did not pause"
step "pause"
press Escape
wait_for_picture "$work/last.png" "$out/pause.png" not 20 || fail "the game did not resume"
start_hover

# Until she loses her balloon, or for 20 seconds, the shot with the most
# small details (bullets) and her balloon in sight is kept.
keep_busiest_shot "$out/play.png" || fail "she lost her balloon at once"
step "play shot"

# With Z let go she sinks and falls out, which ends the game.
stop_hover
wait_for_still "$work/result.png" 60 || fail "no result screen"
# The total shows after 100 passes and the menu after 200.
sleep 6
wait_for_still "$out/result.png" 20 || fail "the result screen did not settle"
step "result"

press Escape
wait_for_picture "$work/last.png" "$title_png" is 30 || fail "Escape on the result did not go to the title"

# The game just played is the best one kept: R on the title replays it.
# Once its boss has come, the shot with the most bullets and her balloon in
# sight is kept (the replayed pause, blurred, has few small details).
press r
wait_for_picture "$work/last.png" "$title_png" not 30 || fail "R did not start the replay"
deadline=$((SECONDS + 120))
until game_shot "$work/now.png" && boss_in "$work/now.png"; do
  ((SECONDS < deadline)) || fail "the replay's boss did not come"
done
keep_busiest_shot "$out/replay.png" || fail "no shot of the replay"
step "replay"
press Escape
wait_for_picture "$work/last.png" "$title_png" is 30 || fail "Escape did not end the replay"
press Escape
for _ in $(seq 300); do kill -0 "$game_pid" 2>/dev/null || break; sleep 0.1; done
wait "$game_pid"
echo "exit code $?; pictures in $out"
