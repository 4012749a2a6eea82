#!/usr/bin/env bash
# Builds the fuzz targets with clang and the sanitizers and runs each one
# briefly over its seed corpus: fuzz/<name>_fuzz.cpp with fuzz/corpus/<name>/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-10}"
ls fuzz/*_fuzz.cpp >/dev/null 2>&1 || { echo "no fuzz targets"; exit 0; }

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DFERRO_BUILD_FUZZ=ON -DFERRO_SANITIZE=ON -DFERRO_BUILD_TESTS=OFF -DFERRO_BUILD_BENCH=OFF >/dev/null
# Only the fuzz targets: the game and the tools are built and checked elsewhere.
targets=()
for src in fuzz/*_fuzz.cpp; do targets+=("$(basename "$src" .cpp)"); done
cmake --build build-fuzz -j"$(nproc)" --target "${targets[@]}"

for src in fuzz/*_fuzz.cpp; do
  target="$(basename "$src" .cpp)"
  name="${target%_fuzz}"
  corpus="fuzz/corpus/$name"
  work="$(mktemp -d)"
  [ -d "$corpus" ] && cp -r "$corpus/." "$work/"
  echo "== $target (${seconds}s)"
  (cd build-fuzz && ./fuzz/"$target" -max_total_time="$seconds" -print_final_stats=1 "$work" 2>&1 | tail -4)
  rm -rf "$work"
done
