#!/usr/bin/env python3
"""Runs the README's lines for reading the results on the example's output.

The example runs in a fresh copy of examples/ with one more trip, departing outside the simulation period, so its
out-of-bounds line stands among the result lines. Then each code block of the README marked as checked by this
file runs in the output folder: the Python one with this interpreter (it needs pandas), followed by checks of the
tables it reads; the shell one with bash, twice, each time followed by checks of the table it writes, what it
prints and the sqlite3 table it makes, whose values must be numbers, so that numeric filters count the trips the
Python lines' frame counts.

    readme_reading_test.py <README.md> <examples folder> <batch_router>
"""
import ast
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

MARK = "<!-- checked by tests/batch_router/readme_reading_test.py -->"
OUT_OF_BOUNDS_ID = 900
# Numeric filters counted both on the pandas frame and in sqlite3; on the example, text columns count 36 and 0.
FILTERS = ["routed_travel_time > 100", "route_length > 900"]

PYTHON_CHECKS = """
import numpy
import pandas.api.types as types

def numeric(table):
    return [c for c in table.columns if not types.is_numeric_dtype(table[c])] == []

assert numeric(results), results.dtypes
assert sorted(results["ID"]) == TRIP_IDS, sorted(results["ID"])
assert types.is_integer_dtype(results["ID"]) and types.is_integer_dtype(results["mode"]), results.dtypes
assert (results["route_length"] > 0).all() and (results["routed_travel_time"] > 0).all()
assert numeric(details), details.dtypes
by_trip = details.groupby("ID")["estimated_link_accepting_time"]
assert (by_trip.min() == 0).all(), by_trip.min()
# A road trip's time ends where its last link is entered.
last_entered = by_trip.max().reindex(results["ID"]).to_numpy()
assert numpy.allclose(last_entered, results["routed_travel_time"].to_numpy(), atol=0.01), last_entered
assert len(summary.columns) == 23 and summary.columns[0] == "time", summary.columns
assert summary["time"].iloc[0] == "00:00:00" and summary["simulated_time"].is_monotonic_increasing
assert types.is_numeric_dtype(summary["physical_memory_percentage"]), summary.dtypes
assert (summary["physical_memory_percentage"] == 0).all() and (summary["physical_memory_usage"] > 0).all()
print("checked", len(results), "trips,", len(details), "route links,", len(summary), "summary lines")
print("FILTER COUNTS", [len(results.query(condition)) for condition in FILTERS])
"""


def fail(message):
    print("FAILED:", message)
    sys.exit(1)


def main():
    readme, examples, exe = (pathlib.Path(a).resolve() for a in sys.argv[1:4])
    blocks = re.findall(re.escape(MARK) + r"\n```(\w+)\n(.*?)```", readme.read_text(), re.S)
    if sorted(kind for kind, _ in blocks) != ["python", "sh"]:
        fail(f"{readme} should mark one python and one sh block with {MARK!r}; found {[k for k, _ in blocks]}")

    run = pathlib.Path(tempfile.mkdtemp(prefix="readme_reading_"))
    try:
        for file in examples.iterdir():
            if file.is_file():
                shutil.copy(file, run / file.name)
        trips = (run / "trips.csv").read_text().splitlines()[1:]
        trip_ids = sorted(int(line.split(",")[0]) for line in trips if line)
        with open(run / "trips.csv", "a") as out:
            out.write(f"{OUT_OF_BOUNDS_ID},SOV,1,2,200000\n")
        done = subprocess.run([str(exe), "grid-Supply.sqlite", "grid-Result.sqlite", "trips.csv", "2"], cwd=run,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if done.returncode != 0:
            fail(f"the example run exited {done.returncode}:\n{done.stdout[-5000:]}")
        output = run / "batch_router_output"
        results = (output / "routed_results.dat").read_text()
        if f"{OUT_OF_BOUNDS_ID}: Trip start time is out of bounds - skipped." not in results:
            fail("the out-of-bounds line is missing from routed_results.dat")

        filter_counts = None
        for kind, code in sorted(blocks):  # Python first: the shell checks compare with its counts
            if kind == "python":
                script = f"TRIP_IDS = {trip_ids}\nFILTERS = {FILTERS}\n" + code + PYTHON_CHECKS
                done = subprocess.run([sys.executable, "-c", script], cwd=output, stdout=subprocess.PIPE,
                                      stderr=subprocess.STDOUT, text=True)
                print(done.stdout)
                if done.returncode != 0:
                    fail(f"the README's Python lines or their checks failed (exit {done.returncode})")
                filter_counts = ast.literal_eval(re.search(r"^FILTER COUNTS (.*)$", done.stdout, re.M).group(1))
            else:
                # Twice: lines run again read the results afresh, counting each trip once.
                for _ in range(2):
                    done = subprocess.run(["bash", "-e", "-c", code], cwd=output, stdout=subprocess.PIPE,
                                          stderr=subprocess.STDOUT, text=True)
                    print(done.stdout)
                    if done.returncode != 0:
                        fail(f"the README's shell lines failed (exit {done.returncode})")
                    check_shell_output(output, done.stdout, trip_ids)
                    check_sqlite_table(output, filter_counts)
    finally:
        shutil.rmtree(run, ignore_errors=True)
    print("README's reading lines: all checks passed")


def check_shell_output(output, printed, trip_ids):
    table = (output / "routed_results.tsv").read_text().splitlines()
    header, rows = table[0].split("\t"), [line.split("\t") for line in table[1:]]
    if len(header) != 19 or header[0] != "ID":
        fail(f"routed_results.tsv header: {table[0]!r}")
    if sorted(int(row[0]) for row in rows) != trip_ids:
        fail("routed_results.tsv does not hold each trip once")
    for row in rows:
        if len(row) != 19:
            fail(f"routed_results.tsv row of {len(row)} fields: {row}")
        for value in row:
            float(value)  # a number, its unit gone
    lines = printed.splitlines()
    counted = [line.split("\t") for line in lines if re.fullmatch(r"\d+\t\d+\t[\d.]+", line)]
    if sum(int(fields[1]) for fields in counted) != len(trip_ids):
        fail(f"the sqlite3 query's counts do not add up to {len(trip_ids)} trips:\n{printed}")
    listed = [line for line in lines if line.count("\t") == 18]
    if len(listed) != 10 or [int(line.split("\t")[0]) for line in listed] != trip_ids[:10]:
        fail(f"the sorted listing should start with the first ten trips by id:\n{printed}")


def check_sqlite_table(output, filter_counts):
    def query(sql):
        done = subprocess.run(["sqlite3", "results.sqlite", sql], cwd=output, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True)
        if done.returncode != 0:
            fail(f"sqlite3 {sql!r} failed:\n{done.stdout}")
        return done.stdout.strip()

    columns = (output / "routed_results.tsv").read_text().splitlines()[0].split("\t")
    texts = query("SELECT count(*) FROM results WHERE " + " OR ".join(f"typeof({c}) = 'text'" for c in columns))
    if texts != "0":
        fail(f"results.sqlite holds {texts} rows with a value stored as text")
    for condition, expected in zip(FILTERS, filter_counts):
        counted = int(query(f"SELECT count(*) FROM results WHERE {condition}"))
        if counted != expected:
            fail(f"sqlite3 counts {counted} trips with {condition}, the pandas frame {expected}")


if __name__ == "__main__":
    main()
