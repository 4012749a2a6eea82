#!/usr/bin/env bash
# The soak: floathop-sim built with the address and undefined-behaviour
# sanitizers (in build-asan/) plays PASSES passes (default 100000) of
# repeated games: the title, start, play, fall out, the result, back to the
# title, or a new game at once from the pause or result menu. Fails on any
# sanitizer report, or when the memory tracker's totals differ between
# returns to the title or between game starts (floathop-sim --check-memory).
#
#   scripts/soak.sh [PASSES]
#
# Uses the game data of build/ when it is there, else generates it in
# build-asan/.
set -euo pipefail
cd "$(dirname "$0")/.."
passes="${1:-100000}"
root="$PWD"
dir="$root/build-asan"

cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFERRO_SANITIZE=ON \
  -DFERRO_BUILD_TESTS=OFF -DFERRO_BUILD_BENCH=OFF >/dev/null
targets=(floathop-sim)
data="$root/build/dat"
if [ ! -f "$data/csv/storyH0.csv" ]; then
  targets+=(game_data)
  data="$dir/dat"
fi
cmake --build "$dir" -j"$(nproc)" --target "${targets[@]}"

# A folder of its own: the data, the best score file and the runtime folder.
work="$dir/soak"
rm -rf "$work"
mkdir -p "$work/run"
ln -s "$data" "$work/dat"

# The script: games of four lengths in turn. The first starts from the
# title once its music plays; each taps rise (3 passes held, 5 let go, which
# about holds her up) for 0, 250, 700 or 1100 passes, then ends in one of
# three ways in turn: she falls out and the result screen is left for the
# title with Escape once its menu shows; she falls out and "最初から始める"
# is chosen on the result menu; or the game is paused and "最初から始める"
# chosen there. The longer games meet the boss and its volleys.
awk -v passes="$passes" 'BEGIN {
  split("0 250 700 1100", taps, " ")
  p = 0
  from_title = 1
  for (n = 0; p < passes; n++) {
    if (from_title) {
      start = p + 30
      printf "%d +Z\n%d -Z\n", start, start + 15
      play = start + 60
    } else {
      play = p + 2
    }
    for (t = play + 20; t < play + 20 + taps[n % 4 + 1]; t += 8) printf "%d +Z\n%d -Z\n", t, t + 3
    end = n % 3
    if (end == 2) {
      printf "%d +ESC\n%d -ESC\n%d +DOWN\n%d -DOWN\n%d +Z\n%d -Z\n", t + 5, t + 6, t + 15, t + 16, t + 25, t + 26
      p = t + 26
      from_title = 0
    } else {
      leave = t + 700
      printf "%d +%s\n%d -%s\n", leave, end ? "Z" : "ESC", leave + 1, end ? "Z" : "ESC"
      p = leave + 10
      from_title = !end
    }
  }
}' >"$work/input.txt"

# The first three returns to the title and game starts after the first are
# not compared: the library's caches fill with the texts of each screen then
# (the pause menu first shows in the third game).
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
start=$(date +%s)
status=0
(cd "$work" && XDG_RUNTIME_DIR="$work/run" "$dir/floathop-sim" --input input.txt --passes "$passes" \
  --check-memory 3 --stats --trace trace.csv >out.txt 2>err.txt) || status=$?
seconds=$(($(date +%s) - start))
cat "$work/out.txt"

returns=$(sed -n 's/^title_returns=\([0-9]*\).*/\1/p' "$work/out.txt")
starts=$(sed -n 's/.* game_starts=\([0-9]*\).*/\1/p' "$work/out.txt")
rows=$(($(wc -l <"$work/trace.csv") - 1))
fail=""
[ "$status" -eq 0 ] || fail="floathop-sim exited with $status"
grep -qE "runtime error|Sanitizer" "$work/err.txt" && fail="a sanitizer reported"
[ "$rows" -eq "$passes" ] || fail="${fail:-ran $rows passes of $passes}"
[ "${returns:-0}" -ge 5 ] || fail="${fail:-only ${returns:-0} returns to the title: too few passes to compare}"
[ "${starts:-0}" -ge 6 ] || fail="${fail:-only ${starts:-0} game starts: too few passes to compare}"
if [ -n "$fail" ]; then
  echo "soak: FAILED: $fail (see $work/err.txt)" >&2
  head -40 "$work/err.txt" >&2
  exit 1
fi
echo "soak: $passes passes, $returns returns to the title, $starts game starts, ${seconds}s: no sanitizer report, the same tracker totals at every return and every start"
