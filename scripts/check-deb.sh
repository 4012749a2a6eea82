#!/usr/bin/env bash
# Checks the Debian packages as a player's system would take them: builds
# them with cpack in BUILD_DIR, installs both with dpkg -i into a scratch
# root (dpkg --root; the machine's own packages are not touched), checks
# the game's files, validates the desktop entry and the AppStream metadata,
# and starts the installed game under a virtual X server with the command
# of its desktop entry, the player's folders in the scratch area.
#
#   scripts/check-deb.sh BUILD_DIR
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 BUILD_DIR" >&2; exit 2; }
build="$(cd "$1" && pwd)"
src="$(cd "$(dirname "$0")/.." && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

step() { echo "== check-deb: $*"; }
fail() { echo "check-deb: FAILED: $*" >&2; exit 1; }
for tool in cpack dpkg dpkg-deb desktop-file-validate appstreamcli; do
  command -v "$tool" >/dev/null || fail "$tool missing (scripts/setup.sh installs it)"
done

step "cpack -G DEB"
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB >"$tmp/cpack.log" 2>&1) || { cat "$tmp/cpack.log"; fail "cpack"; }
game_deb="$(ls "$build"/floathop_*.deb)"
dev_deb="$(ls "$build"/libferro-dev_*.deb)"
echo "$(basename "$game_deb") $(basename "$dev_deb")"

step "dpkg -i into a scratch root"
root="$tmp/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
# The scratch root has none of the packages they depend on.
dpkg --root="$root" --force-not-root --force-depends --force-script-chrootless --log=/dev/null \
  -i "$game_deb" "$dev_deb" >"$tmp/dpkg.log" 2>&1 || { cat "$tmp/dpkg.log"; fail "dpkg -i"; }
dpkg --root="$root" -s floathop libferro-dev | grep -q "^Status: install ok installed" ||
  fail "dpkg does not list the packages as installed"

app=io.ferro.floathop
for f in usr/bin/floathop usr/libexec/floathop/floathop usr/share/floathop/dat/img/board/title.png \
         usr/share/applications/$app.desktop usr/share/metainfo/$app.metainfo.xml \
         usr/share/man/man6/floathop.6.gz usr/share/icons/hicolor/scalable/apps/$app.svg \
         usr/include/ferro.h usr/bin/frapack; do
  [ -e "$root/$f" ] || fail "missing /$f"
done
for size in 16 24 32 48 64 128 256; do
  icon="$root/usr/share/icons/hicolor/${size}x${size}/apps/$app.png"
  [ -s "$icon" ] || fail "no ${size}x${size} icon"
  if command -v identify >/dev/null; then
    [ "$(identify -format '%wx%h' "$icon")" = "${size}x${size}" ] || fail "the ${size}x${size} icon has another size"
  fi
done
# The game's files are in its package only.
dpkg-deb -c "$dev_deb" | grep -q "libexec/floathop" && fail "the developers' package holds the game"
if command -v man >/dev/null; then
  man --warnings -l "$root/usr/share/man/man6/floathop.6.gz" 2>"$tmp/man.err" | grep -q "floathop" ||
    fail "the manual page does not show"
  [ -s "$tmp/man.err" ] && { cat "$tmp/man.err"; fail "the manual page has warnings"; }
fi

step "desktop entry and AppStream metadata"
desktop-file-validate "$root/usr/share/applications/$app.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$root/usr/share/metainfo/$app.metainfo.xml" || fail "appstreamcli validate"

step "the installed game starts from its desktop entry's command"
exec_line="$(sed -n 's/^Exec=//p' "$root/usr/share/applications/$app.desktop")"
[ -n "$exec_line" ] || fail "the desktop entry has no Exec line"
"$root/usr/bin/floathop" --version | grep -q "^floathop " || fail "floathop --version"
if { [ -n "${DISPLAY:-}" ] || command -v Xvfb >/dev/null; } && command -v xdotool >/dev/null; then
  export XDG_DATA_HOME="$tmp/data" XDG_CONFIG_HOME="$tmp/config" XDG_RUNTIME_DIR="$tmp"
  export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
  # The Exec line is split into words as a desktop would.
  # shellcheck disable=SC2086
  PATH="$root/usr/bin:$PATH" "$src/scripts/with-x11.sh" "$src/scripts/expect-window.sh" "$tmp/game.log" $exec_line ||
    fail "the installed game did not bring up its window"
  # The player's things go to the player's folders.
  [ -f "$tmp/config/floathop/settings.ini" ] || fail "no settings.ini in the player's config folder"
  [ -L "$tmp/data/floathop/dat" ] || fail "the launcher made no dat link in the player's data folder"
  echo "the game's window came up"
else
  echo "skipped: no X server or xdotool"
fi
step "all passed"
