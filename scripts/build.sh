#!/usr/bin/env bash
# Configures and builds into build/: everything, or only the targets given
# (e.g. scripts/build.sh orvex-update update-service).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" ${CMAKE_ARGS:-} >/dev/null
cmake --build build -j"$(nproc)" ${1:+--target "$@"}
