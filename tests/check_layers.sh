#!/usr/bin/env bash
# Fails when a source includes across a layer boundary. The layers, from
# the bottom: platform (the only code that touches the operating system or a
# platform library), core, then graphics and sound side by side, then the
# runtime that starts and ends them all; the game sees the public header
# alone.
#
#   layer      may include (quoted)
#   platform   platform/*
#   core       core/*, the platform's interface headers, ferro.h
#   graphics   core/*, graphics/*, the platform's interface headers, ferro.h
#   sound      core/*, sound/*, the platform's interface headers, ferro.h
#   runtime    all of the above and runtime/*
#   public     nothing of the library
#   game       ferro.h and the game's own headers
#
# The platform's interface headers are lib/platform/*.h but headless.h (the
# headless controls, for tests and tools); its folders are its own.
# System headers: the platform includes what it likes. The rest of the
# library includes the C++ standard headers and, of the .h kind, only those
# listed in lib_system_headers (the C header's fixed-width types, the image
# and sound codecs) and the compiler's vector intrinsics (<*mmintrin.h>,
# <arm_neon.h>); the game only standard C++.
set -euo pipefail
root="$1"

lib_system_headers=" stdint.h stddef.h stdarg.h arm_neon.h png.h jpeglib.h jerror.h zlib.h vorbis/vorbisfile.h vorbis/codec.h ogg/ogg.h "

layer_of() {
  case "$1" in
    lib/platform/*) echo platform ;;
    lib/core/*) echo core ;;
    lib/graphics/*) echo graphics ;;
    lib/sound/*) echo sound ;;
    lib/runtime/*) echo runtime ;;
    lib/include/*) echo public ;;
    game/*) echo game ;;
  esac
}

# The layer a quoted include names, or "local" for a header beside the file.
target_of() {
  case "$1" in
    ferro.h) echo public ;;
    platform/*/* | platform/headless.h) echo platform-internal ;;
    platform/*) echo platform ;;
    core/*) echo core ;;
    graphics/*) echo graphics ;;
    sound/*) echo sound ;;
    runtime/*) echo runtime ;;
    *) echo local ;;
  esac
}

quoted_allowed() {  # layer target
  case "$1:$2" in
    platform:platform | platform:platform-internal) return 0 ;;
    core:core | core:platform | core:public) return 0 ;;
    graphics:core | graphics:graphics | graphics:platform | graphics:public) return 0 ;;
    sound:core | sound:sound | sound:platform | sound:public) return 0 ;;
    runtime:core | runtime:graphics | runtime:sound | runtime:runtime | runtime:platform | runtime:public) return 0 ;;
    game:public) return 0 ;;
  esac
  return 1
}

system_allowed() {  # layer header
  case "$1" in
    platform) return 0 ;;
    game) [[ "$2" != *.h ]] ;;
    *) [[ "$2" != *.h || "$2" == *mmintrin.h || "$lib_system_headers" == *" $2 "* ]] ;;
  esac
}

failures=0
fail() {
  echo "$1"
  failures=$((failures + 1))
}

cd "$root"
while IFS= read -r file; do
  layer="$(layer_of "$file")"
  [ -n "$layer" ] || continue
  while IFS=: read -r line text; do
    if [[ "$text" =~ \#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]]; then
      inc="${BASH_REMATCH[1]}"
      target="$(target_of "$inc")"
      if [ "$target" = local ]; then
        # The game's own headers are found from game/; a quoted header that
        # names no file of the game is some other layer's.
        if [ "$layer" = game ] && [ ! -f "game/$inc" ] && [ ! -f "$(dirname "$file")/$inc" ]; then
          fail "$file:$line: the game includes \"$inc\", which is not its own header nor ferro.h"
        fi
        continue
      fi
      quoted_allowed "$layer" "$target" || fail "$file:$line: $layer may not include \"$inc\" ($target)"
    elif [[ "$text" =~ \#[[:space:]]*include[[:space:]]*\<([^\>]+)\> ]]; then
      inc="${BASH_REMATCH[1]}"
      system_allowed "$layer" "$inc" || fail "$file:$line: $layer may not include <$inc> (only the platform layer reaches the system)"
    fi
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include' "$file" || true)
done < <(find lib game -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) | sort)

if [ "$failures" -gt 0 ]; then
  echo "$failures include(s) cross a layer boundary"
  exit 1
fi
echo "every include stays within its layer's reach"
