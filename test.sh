#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the unit and
# simulator tests, the renderer's exactness tests built for aarch64 and run
# under qemu-user, the installed package with the examples built on it, the
# Debian packages installed into a scratch root, the desktop tests under a
# virtual X server, the threaded tests under the thread sanitizer, and a
# short run of every fuzz target over its seed corpus.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
jobs="$(nproc)"

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"
(cd build && ctest -j"$jobs" --output-on-failure -LE x11)
scripts/cross-arm.sh
scripts/check-package.sh build
scripts/check-deb.sh build
scripts/with-x11.sh bash -c 'cd build && ctest --output-on-failure -L x11'
scripts/soak.sh "${SOAK_PASSES:-20000}"
scripts/tsan.sh

scripts/fuzz-smoke.sh "${FUZZ_SECONDS:-10}"
