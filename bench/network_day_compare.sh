#!/usr/bin/env bash
# The empty simulated day of bench/network_day_bench run by two builds side by side in one run: the build of an
# earlier commit (BEFORE, a git revision) and the working tree's, one after the other on the same machine, each
# REPEAT times. Prints, per run, the wall time of the day, the handler calls the engine made and the load average.
#   BEFORE=<rev> bash bench/network_day_compare.sh    (WORKERS 4, REPEAT 1, NETWORK chicago-regional by default;
#   DAY=empty_day_with_operations for the day with events, meters and the centre;
#   VELMORA_BENCH_SECONDS shortens the day; JOBS compile jobs, 3 by default)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
before=${BEFORE:?set BEFORE to the git revision to compare with}
workers=${WORKERS:-4}
day=${DAY:-empty_day}
repeat=${REPEAT:-1}
export VELMORA_BENCH_NETWORK=${NETWORK:-chicago-regional}

work=$(mktemp -d -t velmora_day_compare.XXXXXX)
cleanup() {
  git -C "$root" worktree remove --force "$work/before" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
git -C "$root" worktree add --detach "$work/before" "$before" >/dev/null 2>&1
# A revision from before data/ came into the repository reads the data from the folder beside its tree.
[ -e "$work/before/data" ] || { mkdir -p "$work/shared" && ln -s "$root/data" "$work/shared/data"; }
for side in before after; do
  src=$root
  [ "$side" = before ] && src=$work/before
  cmake -S "$src" -B "$work/build-$side" -G Ninja -DVELMORA_BENCH=ON >/dev/null
  cmake --build "$work/build-$side" --target bench_network_day -j "${JOBS:-3}" >/dev/null
done

printf '%-7s %-4s %8s %12s %16s %6s\n' build run workers day_s handler_calls load
for ((i = 1; i <= repeat; i++)); do
  for side in before after; do
    out="$work/$side-$i.json"
    "$work/build-$side/bench/network_day_bench/bench_network_day" --benchmark_filter="^$day/$workers(/|\$)" \
      --benchmark_format=json >"$out" 2>/dev/null
    python3 - "$out" "$side" "$i" "$workers" <<'PY'
import json, sys
run = json.load(open(sys.argv[1]))["benchmarks"][0]
load = open("/proc/loadavg").read().split()[0]
print("%-7s %-4s %8s %12.1f %16.0f %6s" % (sys.argv[2], sys.argv[3], sys.argv[4], run["real_time"],
      run["handler_calls"], load))
PY
  done
done
