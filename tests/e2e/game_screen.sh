# game_screen.sh - shell functions for driving the game in a real X window:
# an X server when there is none, key presses, and the game's 640 x 480
# picture cut out of a shot of the X screen. Sourced by the desktop tests and
# scripts/screenshots.sh, which call start_session first.

# Returns 77 (skip) unless the tools that drive and watch the window and the
# game's generated data in build folder $1 are at hand; sets $title_png.
need_desktop_game() {
  local tool
  for tool in xdotool import compare xwininfo; do
    command -v "$tool" >/dev/null || { echo "$tool missing"; return 77; }
  done
  title_png="$1/dat/img/board/title.png"
  [ -f "$1/dat.FRA" ] && [ -f "$title_png" ] || { echo "no game data in $1"; return 77; }
}

# Makes the scratch folder $work and the list $pids of processes to end
# (see stop_all); both go when the script exits.
start_session() {
  work="$(mktemp -d)"
  pids=()
  trap 'stop_all; rm -rf "$work"' EXIT
}

# Starts Xvfb and openbox unless DISPLAY is set. $1 is the screen size
# (WxH). Returns 77 when neither a display nor Xvfb is at hand.
start_x() {
  [ -n "${DISPLAY:-}" ] && return 0
  command -v Xvfb >/dev/null || { echo "Xvfb missing"; return 77; }
  command -v openbox >/dev/null || { echo "openbox missing"; return 77; }
  # Xvfb picks a free display itself and writes its number to fd 5.
  Xvfb -displayfd 5 -screen 0 "${1}x24" -nolisten tcp 5>"$work/display" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || { echo "Xvfb did not start"; return 1; }
  export DISPLAY=":$(head -1 "$work/display")"
  HOME="$work" openbox --sm-disable >/dev/null 2>&1 &
  pids+=($!)
  sleep 1
}

# Starts the game $1 in $work/run with the packed data of the build folder
# $2, silent, with a lock folder of its own (so another copy of the game on
# this machine cannot make it refuse to start) and the player's settings
# and replays in $work/config and $work/data. Further arguments go to the
# game. Output goes to $work/out and $work/err; sets $game_pid.
start_game() {
  local game="$1" build="$2"
  shift 2
  mkdir -p "$work/run"
  ln -sf "$build/dat.FRA" "$work/run/dat.FRA"
  (cd "$work/run" && SDL_AUDIODRIVER=dummy XDG_RUNTIME_DIR="$work" XDG_CONFIG_HOME="$work/config" \
    XDG_DATA_HOME="$work/data" exec "$game" "$@" >"$work/out" 2>"$work/err") &
  game_pid=$!
  pids+=($game_pid)
}

# Ends the processes of $pids, the last started first, so the game goes
# before its X server: a game whose display vanishes under it is ended by
# Xlib from whatever thread notices, which proves nothing.
stop_all() {
  local i p
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    p="${pids[i]}"
    kill "$p" 2>/dev/null || continue
    for _ in $(seq 50); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$p" 2>/dev/null
  done
}

# Holds a key long enough for a game pass to see it on a slow machine.
press() {
  xdotool keydown "$1"
  sleep 0.3
  xdotool keyup "$1"
}

# Saves the game's picture as a 640 x 480 PNG. Full screen shows it centred,
# at the largest whole scale that fits, and letterboxed.
game_shot() {
  local size w h s
  size="$(xwininfo -root | awk '/Width:/ {w = $2} /Height:/ {h = $2} END {print w, h}')"
  read -r w h <<<"$size"
  s=$((w / 640 < h / 480 ? w / 640 : h / 480))
  ((s >= 1)) || s=1
  import -window root png:- |
    convert - -crop "$((640 * s))x$((480 * s))+$(((w - 640 * s) / 2))+$(((h - 480 * s) / 2))" +repage \
      -sample 640x480 "$1"
}

# Number of pixels that differ between two pictures.
pixels_differing() {
  compare -metric AE "$1" "$2" null: 2>&1 | awk '{printf "%d\n", $1}'
}

same_picture() { [ "$(pixels_differing "$1" "$2")" -eq 0 ]; }

# Takes shots into $1 until the picture equals $2 (mode "is") or differs
# from it (mode "not"), for at most $4 seconds; gives up at once when the
# game ($game_pid) has ended.
wait_for_picture() {
  local file="$1" reference="$2" mode="$3" deadline=$((SECONDS + $4))
  while ((SECONDS < deadline)); do
    kill -0 "$game_pid" 2>/dev/null || return 1
    game_shot "$file"
    if same_picture "$file" "$reference"; then
      [ "$mode" = is ] && return 0
    else
      [ "$mode" = not ] && return 0
    fi
    sleep 0.3
  done
  return 1
}

# Waits until two shots half a second apart agree (a still picture) and
# leaves it in $1; at most $2 seconds.
wait_for_still() {
  local deadline=$((SECONDS + $2))
  game_shot "$1"
  while ((SECONDS < deadline)); do
    sleep 0.5
    game_shot "$work/still.png"
    same_picture "$1" "$work/still.png" && return 0
    mv "$work/still.png" "$1"
  done
  return 1
}
