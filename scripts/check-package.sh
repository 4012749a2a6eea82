#!/usr/bin/env bash
# Checks the installed package as another game would use it: installs
# BUILD_DIR into a scratch prefix (and moves it, since the package claims to
# be relocatable), builds examples/hello and examples/minigame against it
# with CMake and with pkg-config, runs the headless builds for a few frames,
# and starts the installed game through its launcher when an X server can
# be had.
#
#   scripts/check-package.sh BUILD_DIR
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 BUILD_DIR" >&2; exit 2; }
build="$(cd "$1" && pwd)"
src="$(cd "$(dirname "$0")/.." && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

step() { echo "== check-package: $*"; }
fail() { echo "check-package: FAILED: $*" >&2; exit 1; }
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)

step "install into a scratch prefix, then move it"
cmake --install "$build" --prefix "$tmp/stage" >"$tmp/install.log" || { cat "$tmp/install.log"; fail "install"; }
mv "$tmp/stage" "$tmp/prefix"
prefix="$tmp/prefix"

pcdir="$(dirname "$(find "$prefix" -name ferro.pc | head -1)")"
libdir="$(dirname "$pcdir")"
for f in "$libdir/libferro.a" "$libdir/libferro_headless.a" "$libdir/cmake/Ferro/FerroConfig.cmake" \
         "$pcdir/ferro.pc" "$pcdir/ferro-headless.pc" "$prefix/include/ferro.h" \
         "$prefix/include/ferro/headless.h" "$prefix/libexec/floathop/floathop" \
         "$prefix/bin/frapack" "$prefix/bin/floathop-sim"; do
  [ -f "$f" ] || fail "missing $f"
done
[ -x "$prefix/bin/floathop" ] || fail "missing the launcher $prefix/bin/floathop"
[ -d "$prefix/share/floathop/dat/img" ] || fail "missing the game's data in $prefix/share/floathop/dat"

# Each program runs in a folder of its own, as a game would.
run() {
  local exe="$1"
  shift
  mkdir -p "$tmp/run"
  (cd "$tmp/run" && "$exe" --frames 10 "$@") || fail "$exe --frames 10 $* exited with $?"
  echo "ran $(basename "$exe") for 10 frames"
}

# hello's last frame: the screen's size, and more than the two colours of
# text on black (the sprite's shades).
check_shot() {
  [ -s "$1" ] || fail "hello saved no frame"
  command -v identify >/dev/null || return 0
  local info w h colours
  info="$(identify -format '%w %h %k' "$1")"
  read -r w h colours <<<"$info"
  [ "$w" = 640 ] && [ "$h" = 480 ] && [ "$colours" -gt 2 ] || fail "hello's frame looks wrong: $info"
}

for example in hello minigame; do
  for headless in ON OFF; do
    step "CMake build of $example (FERRO_HEADLESS=$headless)"
    out="$tmp/cmake-$example-$headless"
    cmake -S "$src/examples/$example" -B "$out" "${generator[@]}" -DCMAKE_PREFIX_PATH="$prefix" \
      -DFERRO_HEADLESS="$headless" >"$tmp/configure.log" || { cat "$tmp/configure.log"; fail "configure $example"; }
    cmake --build "$out" >"$tmp/build.log" || { cat "$tmp/build.log"; fail "build $example"; }
  done
done
run "$tmp/cmake-hello-ON/hello" --shot "$tmp/hello.png"
check_shot "$tmp/hello.png"
run "$tmp/cmake-minigame-ON/minigame"

step "pkg-config builds"
export PKG_CONFIG_PATH="$pcdir"
for variant in ferro-headless ferro; do
  # shellcheck disable=SC2046
  cc -std=c11 -o "$tmp/hello-$variant" "$src/examples/hello/hello.c" $(pkg-config --cflags --libs "$variant") \
    || fail "cc hello with $variant"
  # shellcheck disable=SC2046
  c++ -std=c++17 -o "$tmp/minigame-$variant" "$src/examples/minigame/minigame.cpp" \
    $(pkg-config --cflags --libs "$variant") || fail "c++ minigame with $variant"
done
run "$tmp/hello-ferro-headless" --shot "$tmp/hello-pc.png"
check_shot "$tmp/hello-pc.png"
run "$tmp/minigame-ferro-headless"

step "the installed game starts through its launcher"
# Started from another folder, with the player's folder (XDG_DATA_HOME) in
# the scratch area; it passes once the game's window is up and the game is
# still running a second later.
if { [ -n "${DISPLAY:-}" ] || command -v Xvfb >/dev/null; } && command -v xdotool >/dev/null; then
  export XDG_DATA_HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/config" SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
  "$src/scripts/with-x11.sh" "$src/scripts/expect-window.sh" "$tmp/launcher.log" "$prefix/bin/floathop" ||
    fail "the launcher did not bring the game up"
  [ -L "$tmp/home/floathop/dat" ] || fail "the launcher made no dat link in the player's folder"
  echo "the game's window came up"
else
  echo "skipped: no X server or xdotool"
fi
step "all passed"
