#!/usr/bin/env bash
# The ride-hailing fleet day on Sioux Falls (four workers, vehicles driving their routed legs) timed RUNS times
# (3 by default): the wall time of each run, the hourly samples of the last one (stops, trip records and plans
# the vehicles hold, heap in use) and the machine's load average at the end. RIDERS and VEHICLES size the day
# (2,000 and 200 by default, as the test has it); a bigger day shows how the fleet scales. Then the whole day of a
# fleet whose dispatcher decides every kind of trip (two hours, 32 vehicles) on one and on four workers: the
# requests served per second of wall time.
#   bash bench/ride_hailing_fleet_day.sh                    (BUILD_DIR and RUNS change the defaults)
#   RIDERS=8000 VEHICLES=800 bash bench/ride_hailing_fleet_day.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
runs=${RUNS:-3}
export FLEET_DAY_RIDERS=${RIDERS:-2000}
export FLEET_DAY_VEHICLES=${VEHICLES:-200}

cmake --build "$build" -j2 --target activity_ride_hailing_fleet_day_tests activity_ride_hailing_whole_day_tests >/dev/null
binary="$build/tests/activity_simulator/ride_hailing/activity_ride_hailing_fleet_day_tests"
out=$(mktemp)
trap 'rm -f "$out"' EXIT
echo "riders $FLEET_DAY_RIDERS, vehicles $FLEET_DAY_VEHICLES"
for run in $(seq 1 "$runs"); do
  start=$(date +%s.%N)
  "$binary" --gtest_filter='Ride_Hailing_Fleet_Day.*' >"$out" 2>&1 || { cat "$out"; exit 1; }
  end=$(date +%s.%N)
  printf 'run %d: %.2f s wall\n' "$run" "$(echo "$end - $start" | bc)"
done
grep '^hour' "$out"

whole="$build/tests/activity_simulator/ride_hailing/activity_ride_hailing_whole_day_tests"
for workers in 1 4; do
  start=$(date +%s.%N)
  WHOLE_DAY_WORKERS=$workers "$whole" --gtest_filter='Ride_Hailing_Whole_Day.OneWorker*' >"$out" 2>&1 || { cat "$out"; exit 1; }
  end=$(date +%s.%N)
  served=$(sed -n 's/^whole day on .* requests served \([0-9]*\)$/\1/p' "$out")
  printf 'whole day, %d workers: %d requests served in %.2f s wall, %.1f requests/s\n' "$workers" "$served" \
    "$(echo "$end - $start" | bc)" "$(echo "$served / ($end - $start)" | bc -l)"
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
