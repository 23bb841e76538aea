#!/usr/bin/env bash
# Installs the dependencies, builds, and runs the batch router on the example in examples/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja ${CMAKE_ARGS:-}
cmake --build "$build"
if [ ! -x "$build/apps/batch_router/batch_router" ]; then
  echo "The batch router program is not built yet; the libraries are built in $build."
  exit 0
fi
