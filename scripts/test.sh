#!/usr/bin/env bash
# Installs the dependencies, checks the layers of the includes, builds everything and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# The libraries stay in their declared layers (docs/architecture.md).
python3 scripts/check-includes.py
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja ${CMAKE_ARGS:-}
# CMAKE_BUILD_PARALLEL_LEVEL sets the build's jobs; CTEST_PARALLEL_LEVEL the tests' (else the build's, else all cores).
cmake --build "$build"
jobs=${CTEST_PARALLEL_LEVEL:-${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}}
ctest --test-dir "$build" --output-on-failure -j "$jobs"
