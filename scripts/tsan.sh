#!/usr/bin/env bash
# The library's threaded tests built with the thread sanitizer (in
# build-tsan/): the draw threads at one, two and three threads, and the
# library lock and log with several callers. Fails on any report.
#
#   scripts/tsan.sh
set -euo pipefail
cd "$(dirname "$0")/.."
dir="$PWD/build-tsan"

cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFERRO_SANITIZE_THREAD=ON \
  -DFERRO_BUILD_BENCH=OFF >/dev/null
cmake --build "$dir" -j"$(nproc)" --target draw_threads_test core_test

# The tests' own output (the library's log) is shown only when one fails.
export TSAN_OPTIONS="halt_on_error=1"
for test in draw_threads_test core_test; do
  log="$dir/$test.log"
  if ! (cd "$dir/tests" && "./$test" --gtest_brief=1 >"$log" 2>&1); then
    grep -B2 -A40 "ThreadSanitizer\|FAILED" "$log" | head -120
    echo "tsan: $test failed (whole output in $log)"
    exit 1
  fi
  echo "tsan: $test: $(grep -E '^\[  PASSED  \]' "$log")"
done
