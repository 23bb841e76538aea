#!/usr/bin/env bash
# Installs the dependencies, builds, and runs the batch router on the example in examples/ in a fresh run
# folder (RUN_DIR, or a new temporary folder), then prints where the results are.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bash scripts/install-deps.sh
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja ${CMAKE_ARGS:-}
cmake --build "$build" --target batch_router
exe=$(cd "$build" && pwd)/apps/batch_router/batch_router

run=${RUN_DIR:-$(mktemp -d -t velmora_example.XXXXXX)}
mkdir -p "$run"
find "$root"/examples -maxdepth 1 -type f -exec cp {} "$run"/ \;
cd "$run"
status=0
"$exe" grid-Supply.sqlite grid-Result.sqlite trips.csv "${THREADS:-2}" || status=$?
echo
if [ "$status" -ne 0 ]; then
  # The log moves into the output folder once the run has made it; a run that stopped before keeps it in ./log.
  log=$(find "$run" -path "$run/log" -prune -o -name velmora_progress.log -print | head -n 1)
  echo "The run failed (exit status $status); its log is in ${log:-$run/log/velmora_progress.log}"
  exit "$status"
fi
results=$(dirname "$(find "$run" -name routed_results.dat | head -n 1)")
echo "Results: $results/routed_results.dat and $results/route_details.dat (log: $results/log)"
