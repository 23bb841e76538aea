#!/usr/bin/env bash
# The routed day end to end on Chicago regional with network events, ramp meters and the traffic management
# centre, beside the same routed day without them: TRIPS random location trips (100,000, seed 42) departing
# through the day, WORKERS workers (4), the two days alternating REPEAT times (2). Both days have the same network,
# in which up to 400 arterial links with one way on, fed from an arterial link, become on-ramps and the links they
# lead to freeway links (TNTP networks have no ramps); the day with operations has snow on every link from 00:30 to
# 01:30, an accident closing a lane of the first link from 00:20 to 01:00, a speed sign, a radio, the centre and
# the ramp meters (make_tntp_run's "events"). Prints each run's main loop, the process's CPU seconds (user and
# system, which a busy machine inflates less than the wall time), its peak memory, the CPU seconds the step profile
# gives by agent type (largest eight), the route windows' counts (searches done ahead, windows, searches done
# again, edges settled), and the load average; then the ratios of the medians (goal: at most 1.10).
#   bash bench/network_day_routed.sh      (BUILD_DIR, NETWORK, TRIPS, WORKERS, REPEAT change the defaults; EXE runs
#   that program instead of the build's)
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/step_profile_log.sh
root=$(pwd)
build=${BUILD_DIR:-build}
network=${NETWORK:-$root/data/networks/chicago-regional}
trips=${TRIPS:-100000}
workers=${WORKERS:-4}
repeat=${REPEAT:-2}

cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target batch_router make_tntp_run >/dev/null
exe=${EXE:-$(cd "$build" && pwd)/apps/batch_router/batch_router}
run=$(mktemp -d -t velmora_routed_day.XXXXXX)
trap 'rm -rf "$run"' EXIT

"$build"/tests/batch_router/make_tntp_run "$network" "$run/plain" "$trips" 42 locations 24 feet >/dev/null
"$build"/tests/batch_router/make_tntp_run "$network" "$run/operations" "$trips" 42 locations 24 events feet >/dev/null
cmp -s "$run/plain/trips.csv" "$run/operations/trips.csv" || { echo "the two days' trips differ" >&2; exit 1; }
for day in plain operations; do
  python3 - "$run/$day/net-Supply.sqlite" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
kind = dict(db.execute("SELECT link, type FROM Link"))
out, into = {}, {}
for link, to in db.execute("SELECT link, to_link FROM Connection ORDER BY conn"):
    out.setdefault(link, []).append(to)
    into.setdefault(to, []).append(link)
made = 0
for link in sorted(kind):
    if made == 400:
        break
    if kind[link] != "ARTERIAL" or len(out.get(link, [])) != 1 or not into.get(link):
        continue
    freeway = out[link][0]
    if kind[freeway] != "ARTERIAL" or kind[into[link][0]] != "ARTERIAL":
        continue
    kind[link], kind[freeway] = "RAMP", "FREEWAY"
    made += 1
db.executemany("UPDATE Link SET type = ? WHERE link = ?", [(t, l) for l, t in kind.items()])
db.commit()
PY
  mkdir -p "$run/$day/log"
  step_profile_property "$run/$day/log/log4cpp.property"
done
sed -i '1a\\t"ramp_metering_flag" : true,' "$run/operations/scenario_router.json"

printf '%-11s %4s %12s %9s %9s %6s\n' day run main_loop_s cpu_s peak_MiB load
for ((i = 1; i <= repeat; i++)); do
  for day in plain operations; do
    folder="$run/$day-$i"
    cp -r "$run/$day" "$folder"
    (cd "$folder" && /usr/bin/time -v "$exe" net-Supply.sqlite net-Result.sqlite trips.csv "$workers" \
      >stdout.txt 2>time.txt) || { echo "$day run $i failed" >&2; tail -5 "$folder/stdout.txt" >&2; exit 1; }
    log="$folder/out/log/velmora_progress.log"
    ms=$(($(line_ms "$log" "Main loop duration:") - $(line_ms "$log" "Starting simulation...")))
    cpu=$(awk '/User time|System time/ { s += $NF } END { printf "%.2f", s }' "$folder/time.txt")
    echo "$day $ms $cpu" >>"$run/times.txt"
    awk -v d="$day" -v i="$i" -v m="$ms" -v c="$cpu" -v p="$(awk '/Maximum resident set size/ { print $6 }' "$folder/time.txt")" \
      -v l="$(cut -d' ' -f1 /proc/loadavg)" 'BEGIN { printf "%-11s %4s %12.3f %9.2f %9.0f %6s\n", d, i, m / 1000, c, p / 1024, l }'
    grep -F "Main loop parts, CPU: " "$log" | sed 's/.*Main loop parts, CPU: /  parts (CPU): /' || true
    # The route windows' counts, which the machine's load does not change.
    grep -m1 -F "Route searches done ahead: " "$log" | sed 's/^.*\] /  /' || true
    # CPU seconds by agent type (the step profile's rows summed over their sub-iterations), largest first.
    grep -F "Step profile: " "$log" | sed -E 's/.*Step profile: (.*) at [0-9]+: ([0-9.]+) s CPU, .* ([0-9]+) calls$/\1|\2|\3/' |
      awk -F'|' '{ n = split($1, part, "::"); cpu[part[n]] += $2; calls[part[n]] += $3 }
        END { for (t in cpu) printf "%.3f %s %d\n", cpu[t], t, calls[t] }' | sort -rn | head -8 |
      awk '{ printf "  %-40s %8.3f s CPU %12d calls\n", $2, $1, $3 }'
    [ "$day" = operations ] && { grep -m1 -F "ramp meter" "$log" | sed 's/^.*\] /  /' || true; }
    rm -rf "$folder"
  done
done
python3 - "$run/times.txt" <<'PY'
import statistics, sys
times, cpus = {}, {}
for line in open(sys.argv[1]):
    day, ms, cpu = line.split()
    times.setdefault(day, []).append(int(ms) / 1000)
    cpus.setdefault(day, []).append(float(cpu))
for name, values in (("main loop", times), ("process CPU", cpus)):
    plain, operations = statistics.median(values["plain"]), statistics.median(values["operations"])
    print("%s medians: plain %.3f s, operations %.3f s, ratio %.3f (goal at most 1.10)"
          % (name, plain, operations, operations / plain))
PY
