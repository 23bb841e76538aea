#!/usr/bin/env bash
# The batch router on Chicago regional: TRIPS random trips (100,000 by default) with 1, 4 and 8 workers, each
# run also with an empty trips file (the simulated day without routing). Reports the start-up time (until
# "Starting simulation..."), the main-loop time, trips per second and the peak memory (/usr/bin/time -v).
#   bash bench/batch_router_bench.sh     (BUILD_DIR, NETWORK, TRIPS, WORKERS and HOURS change the defaults)
# HOURS ends the simulation period (the departures and the progress lines) after the first hours of the day; the
# network's agents and the routing moments still run through the whole day. Each line also gives the engine
# steps of the main loop and the machine's load average over the last minute at the run's end.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${BUILD_DIR:-build}
network=${NETWORK:-$root/../shared/data/networks/chicago-regional}
trips=${TRIPS:-100000}
workers=${WORKERS:-"1 4 8"}
hours=${HOURS:-24}

cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target batch_router make_tntp_run >/dev/null
exe=$(cd "$build" && pwd)/apps/batch_router/batch_router
run=$(mktemp -d -t velmora_bench.XXXXXX)
trap 'rm -rf "$run"' EXIT
"$build"/tests/batch_router/make_tntp_run "$network" "$run/input" "$trips" 42 locations "$hours" >/dev/null

# Milliseconds since midnight of a log line's time stamp ("YYYY-MM-DD HH:MM:SS,mmm").
stamp_ms() { awk -v FS='[ :,]' '{ print (($2 * 60 + $3) * 60 + $4) * 1000 + $5 }' <<<"$1"; }
# The time stamp of the first log line holding the text.
line_ms() { local line; line=$(grep -m1 -F "$2" "$1" || true); [ -n "$line" ] && stamp_ms "$line" || echo 0; }

printf '%-8s %-7s %10s %12s %12s %12s %9s %9s %6s\n' workers routed start_s main_loop_s trips_per_s peak_MiB steps \
  status load
for n in $workers; do
  for file in empty_trips.csv trips.csv; do
    folder="$run/$n-$file"
    cp -r "$run/input" "$folder"
    status=0
    (cd "$folder" && /usr/bin/time -v "$exe" net-Supply.sqlite net-Result.sqlite "$file" "$n" >stdout.txt 2>time.txt) ||
      status=$?
    log="$folder/out/log/velmora_progress.log"
    start=$(line_ms "$log" "Exe: ")
    loop=$(line_ms "$log" "Starting simulation...")
    end=$(line_ms "$log" "Main loop duration:")
    routed=0
    [ -f "$folder/out/routed_results.dat" ] && routed=$(($(wc -l <"$folder/out/routed_results.dat") - 2))
    peak=$(awk '/Maximum resident set size/ { print $6 }' "$folder/time.txt")
    steps=$(awk '/Engine steps:/ { print $NF }' "$log")
    load=$(cut -d' ' -f1 /proc/loadavg)
    awk -v n="$n" -v c="$routed" -v s=$((loop - start)) -v m=$((end - loop)) -v r="$routed" -v p="$peak" -v st="$status" \
      -v k="${steps:-0}" -v l="$load" \
      'BEGIN { printf "%-8s %-7s %10.2f %12.3f %12.0f %12.0f %9s %9s %6s\n", n, c, s / 1000, m / 1000,
               (m > 0 ? r * 1000 / m : 0), p / 1024, k, st, l }'
    rm -rf "$folder"
  done
done
