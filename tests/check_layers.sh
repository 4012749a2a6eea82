#!/usr/bin/env bash
# Fails when a source includes across a layer boundary. The layers, from
# the bottom: platform (the only code that touches the operating system or a
# platform library), core, then graphics and sound side by side, then the
# runtime that starts and ends them all; the game sees the public header
# alone. The programs beside them reach in only as far as their work needs.
#
#   layer      may include (quoted)
#   platform   platform/*
#   core       core/*, the platform's interface headers, ferro.h
#   graphics   core/*, graphics/*, the platform's interface headers, ferro.h
#   sound      core/*, sound/*, the platform's interface headers, ferro.h
#   runtime    all of the above and runtime/*
#   testing    all of the above and testing/* (lib/testing: what the
#              simulator and the tests may ask beyond ferro.h)
#   public     nothing of the library
#   game       ferro.h and the game's own headers
#   sim        (tools/sim) ferro.h, the headless controls, testing/*, the
#              game's headers and its own
#   tool       (the other tools) core/*, the platform's interface headers,
#              ferro.h and its own
#   bench      any layer's headers and the headless controls, but no
#              back-end's folder; the game's headers and its own
#   fuzz       core/*, graphics/*, sound/*, the platform's interface
#              headers, ferro.h; the game's sources and its own
#
# The platform's interface headers are lib/platform/*.h but headless.h (the
# headless controls, for tests and tools); its folders are its own.
# System headers: the platform includes what it likes. The rest of the
# library includes the C++ standard headers and, of the .h kind, only those
# listed in lib_system_headers (the C header's fixed-width types, the image
# and sound codecs) and the compiler's vector intrinsics (<*mmintrin.h>,
# <arm_neon.h>); the game and the simulator only standard C++; tools,
# benchmarks and fuzz targets what they like (the benchmarks compare with
# other libraries).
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
    lib/testing/*) echo testing ;;
    lib/include/*) echo public ;;
    game/*) echo game ;;
    tools/sim/*) echo sim ;;
    tools/*) echo tool ;;
    bench/*) echo bench ;;
    fuzz/*) echo fuzz ;;
  esac
}

# The layer a quoted include names, or "local" for a header beside the file.
target_of() {
  case "$1" in
    ferro.h) echo public ;;
    platform/headless.h) echo headless ;;
    platform/*/*) echo platform-internal ;;
    platform/*) echo platform ;;
    core/*) echo core ;;
    graphics/*) echo graphics ;;
    sound/*) echo sound ;;
    runtime/*) echo runtime ;;
    testing/*) echo testing ;;
    *) echo local ;;
  esac
}

quoted_allowed() {  # layer target
  case "$1:$2" in
    platform:platform | platform:platform-internal | platform:headless) return 0 ;;
    core:core | core:platform | core:public) return 0 ;;
    graphics:core | graphics:graphics | graphics:platform | graphics:public) return 0 ;;
    sound:core | sound:sound | sound:platform | sound:public) return 0 ;;
    runtime:core | runtime:graphics | runtime:sound | runtime:runtime | runtime:platform | runtime:public) return 0 ;;
    testing:core | testing:graphics | testing:sound | testing:runtime | testing:testing | testing:platform) return 0 ;;
    testing:public) return 0 ;;
    game:public) return 0 ;;
    sim:public | sim:headless | sim:testing) return 0 ;;
    tool:core | tool:platform | tool:public) return 0 ;;
    bench:core | bench:graphics | bench:sound | bench:runtime | bench:platform | bench:headless | bench:public) return 0 ;;
    fuzz:core | fuzz:graphics | fuzz:sound | fuzz:platform | fuzz:public) return 0 ;;
  esac
  return 1
}

system_allowed() {  # layer header
  case "$1" in
    platform | tool | bench | fuzz) return 0 ;;
    game | sim) [[ "$2" != *.h ]] ;;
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
        # A program's own headers lie beside it, the game's are found from
        # game/; a quoted header that names neither is some other layer's.
        if [[ "$layer" =~ ^(game|sim|tool|bench|fuzz)$ ]] && [ ! -f "$(dirname "$file")/$inc" ] &&
          { [ "$layer" = tool ] || [ ! -f "game/$inc" ]; }; then
          fail "$file:$line: $layer includes \"$inc\", which is neither its own header nor one it may use"
        fi
        continue
      fi
      quoted_allowed "$layer" "$target" || fail "$file:$line: $layer may not include \"$inc\" ($target)"
    elif [[ "$text" =~ \#[[:space:]]*include[[:space:]]*\<([^\>]+)\> ]]; then
      inc="${BASH_REMATCH[1]}"
      system_allowed "$layer" "$inc" || fail "$file:$line: $layer may not include <$inc> (of the system, only the platform uses what it likes)"
    fi
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include' "$file" || true)
done < <(find lib game tools bench fuzz -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) | sort)

if [ "$failures" -gt 0 ]; then
  echo "$failures include(s) cross a layer boundary"
  exit 1
fi
echo "every include stays within its layer's reach"
