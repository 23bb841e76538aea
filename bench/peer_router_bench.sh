#!/usr/bin/env bash
# The whole batch run beside SUMO's duarouter on Chicago regional: the same TRIPS random location trips (100,000
# by default) routed by ours at THREADS workers (4 by default; bench/batch_router_bench.sh makes the trips and runs
# ours, with the route details) and by duarouter at as many routing threads with its A* and with its contraction
# hierarchies (CH, whose preprocessing is part of its run). duarouter gets our supply database's network, with
# exactly its turns, and one TAZ per location whose sources and sinks are the location's links
# (bench/peer_router_input.py, then netconvert; neither is timed). Prints each program's wall time, whether it
# routed every trip, the ratios of duarouter's times to ours and the load average at the end of each run (the wall
# time is the comparison asked for; the CPU time, user plus system, tells more on a busy machine).
#   bash bench/peer_router_bench.sh     (BUILD_DIR, TRIPS, THREADS change the defaults; RUN_DIR keeps the files)
# Needs duarouter and netconvert (Debian package sumo: apt-get install sumo); run as root it installs them.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
trips=${TRIPS:-100000}
threads=${THREADS:-4}
export SUMO_HOME=${SUMO_HOME:-/usr/share/sumo}

if ! command -v duarouter >/dev/null || ! command -v netconvert >/dev/null; then
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    echo "installing duarouter and netconvert (apt-get install sumo)"
    DEBIAN_FRONTEND=noninteractive apt-get install -y sumo >/dev/null
  else
    echo "duarouter and netconvert are missing: install them with 'apt-get install sumo' (Debian)" >&2
    exit 1
  fi
fi
if [ -n "${RUN_DIR:-}" ]; then
  run=$RUN_DIR
  mkdir -p "$run"
else
  run=$(mktemp -d -t velmora_peer.XXXXXX)
  trap 'rm -rf "$run"' EXIT
fi
load() { cut -d' ' -f1 /proc/loadavg; }
# User plus system seconds of a /usr/bin/time -v output.
cpu_s() { awk -F': ' '/User time|System time/ { s += $2 } END { print s }' "$1"; }
# Seconds of /usr/bin/time -v's wall clock ("h:mm:ss" or "m:ss.ss").
wall_s() {
  awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; ++i) s = s * 60 + p[i];
                                          print s }' "$1"
}

# Ours: the empty day and the routed day at the worker count; the routed run's folder stays in $run/ours.
echo "ours: bench/batch_router_bench.sh, $trips trips, $threads workers"
# With the log set-up a user gets: the step profile would add its clock reads to the time compared.
RUN_DIR="$run/ours" HOURS=default WORKERS=$threads TRIPS=$trips PROFILE=0 bash bench/batch_router_bench.sh | sed 's/^/  /'
ours="$run/ours/default-$threads-trips.csv"
ours_s=$(wall_s "$ours/time.txt")
ours_cpu=$(cpu_s "$ours/time.txt")
ours_routed=$(($(wc -l <"$ours/out/routed_results.dat") - 2))
ours_load=$(load)

# The peer's input, from the routed run's supply database and trips file.
peer="$run/peer"
mkdir -p "$peer"
python3 bench/peer_router_input.py "$run/ours/input-default/net-Supply.sqlite" "$run/ours/input-default/trips.csv" "$peer" |
  sed 's/^/peer input: /'
netconvert -n "$peer/nodes.nod.xml" -e "$peer/edges.edg.xml" -x "$peer/connections.con.xml" -o "$peer/net.net.xml" \
  --no-internal-links --geometry.remove false --no-warnings >"$peer/netconvert.txt" 2>&1
pairs() { sed -nE 's/.*<connection from="([^"]*)" to="([^"]*)".*/\1 \2/p' "$1" | sort -u; }
if ! cmp -s <(pairs "$peer/connections.con.xml") <(pairs "$peer/net.net.xml"); then
  echo "netconvert's network does not have exactly the supply database's turns" >&2
  exit 1
fi

declare -A peer_s peer_cpu peer_routed peer_load
for algorithm in astar CH; do
  /usr/bin/time -v duarouter -n "$peer/net.net.xml" --additional-files "$peer/taz.add.xml" \
    -r "$peer/trips.trips.xml" --with-taz --routing-algorithm "$algorithm" --routing-threads "$threads" \
    -o "$peer/$algorithm.rou.xml" --ignore-errors --no-step-log --no-warnings \
    >"$peer/$algorithm.txt" 2>"$peer/$algorithm.time.txt" || true
  peer_s[$algorithm]=$(wall_s "$peer/$algorithm.time.txt")
  peer_cpu[$algorithm]=$(cpu_s "$peer/$algorithm.time.txt")
  peer_load[$algorithm]=$(load)
  # A vehicle is written only with a route; a trip it cannot route is reported and left out.
  peer_routed[$algorithm]=$(grep -c '<route edges="[^"]' "$peer/$algorithm.rou.xml" || true)
done

printf '\n%-26s %10s %10s %9s %10s %6s\n' program wall_s cpu_s routed every_trip load
line() {
  printf '%-26s %10.2f %10.2f %9s %10s %6s\n' "$1" "$2" "$3" "$4" "$([ "$4" -eq "$trips" ] && echo yes || echo NO)" "$5"
}
line "ours, $threads workers" "$ours_s" "$ours_cpu" "$ours_routed" "$ours_load"
line "duarouter A*, $threads threads" "${peer_s[astar]}" "${peer_cpu[astar]}" "${peer_routed[astar]}" "${peer_load[astar]}"
line "duarouter CH, $threads threads" "${peer_s[CH]}" "${peer_cpu[CH]}" "${peer_routed[CH]}" "${peer_load[CH]}"
# The load average is the machine's over the last minute at each run's end: ratios of runs at very different loads
# do not compare the programs.
awk -v o="$ours_s" -v a="${peer_s[astar]}" -v c="${peer_s[CH]}" -v oc="$ours_cpu" -v ac="${peer_cpu[astar]}" \
  -v cc="${peer_cpu[CH]}" 'BEGIN {
    printf "wall time ratio, duarouter A* / ours: %.2f (goal >= 10); CH / ours: %.2f (goal >= 2)\n", a / o, c / o
    printf "CPU time ratio, duarouter A* / ours: %.2f; CH / ours: %.2f\n", ac / oc, cc / oc }'
