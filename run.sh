#!/usr/bin/env bash
# Installs what is missing, builds, and starts the game (full screen;
# Alt+Enter switches to a window).
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)"
cd build && exec ./floathop
