#!/usr/bin/env bash
# The batch router's outputs on Chicago sketch with TRIPS random trips (10,000, seed 42) at 1 and 4 workers, with
# the link, turn and network measures of every assignment interval switched on, recorded as one line per output
# or checked against such a recording:
#   bash bench/golden_batch_router.sh record <file>    writes the figures into <file>
#   bash bench/golden_batch_router.sh compare <file>   exits 1 and names each output that differs
# A line is "<workers> <output> <lines or bytes> <sha256>". A text output is taken with its lines sorted and the
# run folder's path replaced: a SQLite database as its dump, the summary without its wall-clock and memory
# fields, any other file as it is.
# An HDF5 file gives its structure and attribute values (h5dump -A) and each dataset's values as little-endian
# bytes. The log folder is left out. BUILD_DIR, NETWORK, TRIPS and WORKERS change the defaults.
# Each worker count runs the day ending at 24:00 and the period a scenario gets without "ending_time_hh_mm" (to
# 48:00; its lines' first field is "<workers>/default"); PERIODS="24" or PERIODS="default" runs one of them. EXE
# runs that program instead of the build's (to record the figures of another build).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
mode=${1:-}
figures=${2:-}
if [ "$mode" != record ] && [ "$mode" != compare ] || [ -z "$figures" ]; then
  echo "usage: $0 record|compare <file>" >&2
  exit 2
fi
figures=$(realpath -m "$figures")
build=${BUILD_DIR:-build}
network=${NETWORK:-$root/data/networks/chicago-sketch}
trips=${TRIPS:-10000}
workers=${WORKERS:-"1 4"}
periods=${PERIODS:-"24 default"}

cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target batch_router make_tntp_run >/dev/null
exe=${EXE:-$(cd "$build" && pwd)/apps/batch_router/batch_router}
run=$(mktemp -d -t velmora_golden.XXXXXX)
trap 'rm -rf "$run"' EXIT
# Scenario keys added to the generated runs: the measures written into the result file.
measures='\t"output_link_moe_for_assignment_interval" : true,\n\t"output_turn_movement_moe_for_assignment_interval" : true,\n\t"output_network_moe_for_assignment_interval" : true,'
for period in $periods; do
  "$build"/tests/batch_router/make_tntp_run "$network" "$run/input-$period" "$trips" 42 locations "$period" >/dev/null
  sed -i "1a\\$measures" "$run/input-$period/scenario_router.json"
done

# The canonical text of an output file, read from its folder so that no path of this run shows.
canonical() {
  case "$1" in
  *.sqlite) sqlite3 "$1" .dump ;;
  summary.csv) sed -E 's/,[^,]*,[^,]*,([^,]*),[^,]*,([^,]*),$/,\1,\2,/' "$1" ;;
  *) cat "$1" ;;
  esac
}

# "<output> <lines or bytes> <sha256>" for each output of the folder.
figures_of() {
  local file dataset base
  base=$(dirname "$1") # the run folder, named where the outputs echo the inputs
  (cd "$1" && find . -type f -not -path './log/*' | sed 's|^\./||' | LC_ALL=C sort) | while read -r file; do
    if [[ "$file" == *.h5 ]]; then
      echo "$file $(cd "$1" && h5dump -A "$file" | wc -l) $(cd "$1" && h5dump -A "$file" | sha256sum | cut -d' ' -f1)"
      (cd "$1" && h5dump -H "$file") | awk '/^ *GROUP "/ { group = $2 } /^ *DATASET "/ { print "/" group "/" $2 }' |
        tr -d '"' | sed 's|//*|/|g' | while read -r dataset; do
          (cd "$1" && h5dump -d "$dataset" -b LE -o "$run/dataset.bin" "$file" >/dev/null)
          echo "$file:$dataset $(stat -c %s "$run/dataset.bin") $(sha256sum <"$run/dataset.bin" | cut -d' ' -f1)"
          rm -f "$run/dataset.bin"
        done
    else
      echo "$file $(cd "$1" && canonical "$file" | wc -l) $(cd "$1" && canonical "$file" | sed "s|$base|<run>|g" |
        LC_ALL=C sort | sha256sum | cut -d' ' -f1)"
    fi
  done
}

current="$run/figures.txt"
: >"$current"
for period in $periods; do
  for n in $workers; do
    key=$n
    [ "$period" = 24 ] || key="$n/$period"
    folder="$run/$n-$period"
    cp -r "$run/input-$period" "$folder"
    (cd "$folder" && "$exe" net-Supply.sqlite net-Result.sqlite trips.csv "$n" >stdout.txt 2>&1) || {
      echo "batch router with $n workers ($period) failed; see its output:" >&2
      tail -20 "$folder/stdout.txt" >&2
      exit 1
    }
    figures_of "$folder/out" | sed "s|^|$key |" >>"$current"
    rm -rf "$folder"
  done
done

if [ "$mode" = record ]; then
  {
    echo "# batch router outputs: $(basename "$network"), $trips trips (seed 42), workers $workers, periods $periods"
    echo "# recorded $(date -u +%Y-%m-%dT%H:%M:%SZ) at commit $(git rev-parse --short HEAD 2>/dev/null || echo unknown)"
    cat "$current"
  } >"$figures"
  cat "$current"
  exit 0
fi

status=0
while read -r n file lines hash; do
  recorded=$(awk -v n="$n" -v f="$file" '$1 == n && $2 == f { print $3 " " $4 }' "$figures")
  if [ -z "$recorded" ]; then
    echo "new file with $n workers: $file" && status=1
  elif [ "$recorded" != "$lines $hash" ]; then
    echo "differs with $n workers: $file (recorded $recorded, now $lines $hash)" && status=1
  fi
done <"$current"
while read -r n file _; do
  grep -q "^$n $file " "$current" || { echo "missing with $n workers: $file" && status=1; }
done < <(grep -v '^#' "$figures")
[ $status -eq 0 ] && echo "all files as recorded ($(wc -l <"$current") files)"
exit $status
