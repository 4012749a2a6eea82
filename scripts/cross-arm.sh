#!/usr/bin/env bash
# Cross-builds the renderer's exactness tests for aarch64 with Debian's
# cross compiler and runs them under qemu-user: every NEON span loop must
# give scalar's pixels, and text's NEON word steps those of the per-pixel
# operation. Fails when any level differs (or the build fails).
# NEON's speed cannot be measured this way, only its exactness.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-aarch64}"

for tool in aarch64-linux-gnu-g++ qemu-aarch64; do
  command -v "$tool" >/dev/null || { echo "cross-arm: $tool is missing (scripts/packages.txt lists it)" >&2; exit 1; }
done

cmake -S tests/cross -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/aarch64-linux-gnu.cmake" \
  ${CMAKE_CXX_COMPILER_LAUNCHER:+-DCMAKE_CXX_COMPILER_LAUNCHER="$CMAKE_CXX_COMPILER_LAUNCHER"} >/dev/null
cmake --build "$build" -j"$(nproc)" --target raster_test font_compose_test
readelf -h "$build/raster_test" | grep -q AArch64 || { echo "cross-arm: raster_test is not an aarch64 program" >&2; exit 1; }
# The level cap is left to the processor: every vector test must run.
log="$build/raster_test.log"
status=0
env -u FERRO_SIMD qemu-aarch64 -L /usr/aarch64-linux-gnu "$build/raster_test" >"$log" 2>&1 || status=$?
grep -E "^\[ +(OK|FAILED|SKIPPED) +\]|^\[==========\]|PASSED" "$log" || true
if ((status != 0)); then
  echo "cross-arm: the aarch64 exactness tests failed" >&2
  exit "$status"
fi
if grep -q "^\[  SKIPPED \] VectorLoops" "$log"; then
  echo "cross-arm: vector tests were skipped: the NEON level did not run" >&2
  exit 1
fi
if ! qemu-aarch64 -L /usr/aarch64-linux-gnu "$build/font_compose_test" >"$build/font_compose_test.log" 2>&1; then
  cat "$build/font_compose_test.log"
  echo "cross-arm: text's NEON word steps differ from the per-pixel operation" >&2
  exit 1
fi
grep -E "^\[  PASSED  \]" "$build/font_compose_test.log"
