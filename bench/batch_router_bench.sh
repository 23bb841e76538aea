#!/usr/bin/env bash
# The batch router on Chicago regional: TRIPS random trips (100,000 by default) with 1, 4 and 8 workers, each
# run also with an empty trips file (the simulated day without routing). Reports the start-up time (until
# "Starting simulation..."), the main-loop time, trips per second and the peak memory (/usr/bin/time -v).
#   bash bench/batch_router_bench.sh     (BUILD_DIR, NETWORK, TRIPS, WORKERS and HOURS change the defaults)
# HOURS ends the simulation period (the departures and the progress lines) after the first hours of the day; the
# network's agents and the routing moments still run through the whole day. It is a list, "24 default" by default:
# "default" leaves the period's end out of the scenario, as a user gets it (to 48:00), with departures through the
# day; each line starts with its period. Each line also gives the engine
# steps of the main loop and the machine's load average over the last minute at the run's end. A routed run's line
# ends with its routing part (its main loop less that of the empty trips file with as many workers) and the
# parallel efficiency of that part against the first worker count's (1.0: it shrinks in proportion to the workers).
# Each run writes the route details (DETAILS=0 leaves them out) and profiles its main loop (the step profile, switched on
# by the log's property file; PROFILE=0 runs with the log set-up a user gets, and the parts are then not printed):
# under its line a routed or empty run prints the CPU seconds of the main loop's parts (the network's interval
# ends, the intersections' measures, the route events, the result events with the route details they write,
# the workers' shares of steps in which they had nothing to do, the updates between steps, the waits at the
# gates) and its main loop beyond the searches (the main loop less the windows' search steps).
# RUN_DIR keeps the run folders there (the input and one folder per run, with its outputs and time.txt).
# KIND=links routes link trips instead of location trips; the routing benchmark then answers the same queries on
# one thread (its static A*, bench/routing_bench with VELMORA_BENCH_TRIPS) and each routed line ends with its main
# loop divided by that time.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/step_profile_log.sh
root=$(pwd)
build=${BUILD_DIR:-build}
network=${NETWORK:-$root/data/networks/chicago-regional}
trips=${TRIPS:-100000}
workers=${WORKERS:-"1 4 8"}
periods=${HOURS:-"24 default"}
kind=${KIND:-locations}
details=${DETAILS:-1}
profile=${PROFILE:-1}
# Node coordinates in state-plane feet (Chicago's networks; the routing benchmark reads them so), or UNITS=metres.
units=feet
[ "${UNITS:-feet}" = metres ] && units=""

targets="batch_router make_tntp_run"
if [ "$kind" = links ]; then
  cmake -S . -B "$build" -G Ninja -DVELMORA_BENCH=ON >/dev/null
  targets="$targets bench_routing"
else
  cmake -S . -B "$build" -G Ninja >/dev/null
fi
cmake --build "$build" --target $targets >/dev/null
exe=$(cd "$build" && pwd)/apps/batch_router/batch_router
if [ -n "${RUN_DIR:-}" ]; then
  run=$RUN_DIR
  mkdir -p "$run"
else
  run=$(mktemp -d -t velmora_bench.XXXXXX)
  trap 'rm -rf "$run"' EXIT
fi
for period in $periods; do
  "$build"/tests/batch_router/make_tntp_run "$network" "$run/input-$period" "$trips" 42 "$kind" "$period" $units >/dev/null
done
# The program's own log set-up, with the step profile of the main loop switched on.
[ "$profile" = 1 ] && step_profile_property "$run/log4cpp.property"
for period in $periods; do
  if [ "$profile" = 1 ]; then
    mkdir -p "$run/input-$period/log"
    cp "$run/log4cpp.property" "$run/input-$period/log/"
  fi
  if [ "$details" = 1 ]; then
    sed -i '1a\\t"write_vehicle_trajectory" : true,' "$run/input-$period/scenario_router.json"
  fi
done

# The same queries in the routing benchmark (static A*, as the batch router routes by default), on one thread
# and on each worker count: the one-thread time is what the main loop is set against; the others tell how the
# plain searches themselves scale on this machine.
bench_s=""
if [ "$kind" = links ]; then
  for n in 1 $(tr ' ' '\n' <<<"$workers" | grep -vx 1); do
    VELMORA_BENCH_TRIPS="$run/input-${periods%% *}/trips.csv" "$build"/bench/routing_bench/bench_routing \
      --benchmark_filter="^BM_StaticQueries/$n/" --benchmark_format=json >"$run/routing_bench.json" 2>/dev/null
    s=$(python3 -c 'import json,sys; b=json.load(open(sys.argv[1]))["benchmarks"][0]; print("%.3f" % (b["real_time"] / 1000))' \
      "$run/routing_bench.json")
    [ -z "$bench_s" ] && bench_s=$s
    echo "routing bench, the same $trips queries on $n threads: $s s, efficiency" \
      "$(awk -v a="$bench_s" -v b="$s" -v n="$n" 'BEGIN { printf "%.2f", a / (b * n) }') (load $(cut -d' ' -f1 /proc/loadavg))"
  done
fi

printf '%-8s %-8s %-7s %10s %12s %12s %12s %9s %9s %6s %10s %10s %13s\n' period workers routed start_s main_loop_s \
  trips_per_s peak_MiB steps status load routing_s efficiency loop_to_bench
for period in $periods; do
  empty_ms=0
  first_routing_ms=0
  first_workers=0
  for n in $workers; do
    for file in empty_trips.csv trips.csv; do
      folder="$run/$period-$n-$file"
      cp -r "$run/input-$period" "$folder"
      status=0
      (cd "$folder" && /usr/bin/time -v "$exe" net-Supply.sqlite net-Result.sqlite "$file" "$n" \
        >stdout.txt 2>time.txt) ||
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
      routing="" efficiency="" ratio=""
      if [ "$file" = empty_trips.csv ]; then
        empty_ms=$((end - loop))
      else
        routing_ms=$((end - loop - empty_ms))
        if [ "$first_workers" -eq 0 ]; then first_routing_ms=$routing_ms first_workers=$n; fi
        routing=$(awk -v r="$routing_ms" 'BEGIN { printf "%.3f", r / 1000 }')
        efficiency=$(awk -v f="$first_routing_ms" -v w="$first_workers" -v r="$routing_ms" -v n="$n" \
          'BEGIN { printf "%.2f", (r > 0 ? f * w / (r * n) : 0) }')
        [ -n "$bench_s" ] && ratio=$(awk -v m=$((end - loop)) -v b="$bench_s" 'BEGIN { printf "%.2f", m / 1000 / b }')
      fi
      awk -v h="$period" -v n="$n" -v c="$routed" -v s=$((loop - start)) -v m=$((end - loop)) -v r="$routed" -v p="$peak" \
        -v st="$status" -v k="${steps:-0}" -v l="$load" -v g="$routing" -v e="$efficiency" -v q="$ratio" \
        'BEGIN { printf "%-8s %-8s %-7s %10.2f %12.3f %12.0f %12.0f %9s %9s %6s %10s %10s %13s\n", h, n, c, s / 1000,
                 m / 1000, (m > 0 ? r * 1000 / m : 0), p / 1024, k, st, l, g, e, q }'
      parts=$(grep -m1 -F "Main loop parts, CPU: " "$log" | sed 's/.*Main loop parts, CPU: //' || true)
      window=$(grep -m1 -F "Route searches done ahead:" "$log" | sed -E 's/.* in ([0-9.]+) s$/\1/' || true)
      if [ "$profile" = 1 ]; then
        echo "  parts (CPU): ${parts:-none logged}"
        awk -v m=$((end - loop)) -v w="${window:-0}" -v l="$(cut -d' ' -f1 /proc/loadavg)" \
          'BEGIN { printf "  beyond the searches: %.3f s (main loop %.3f s less %.3f s of search windows; load %s)\n",
                   m / 1000 - w, m / 1000, w, l }'
      fi
      [ -n "${RUN_DIR:-}" ] || rm -rf "$folder"
    done
  done
done
