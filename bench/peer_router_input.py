#!/usr/bin/env python3
"""Writes the input of SUMO's duarouter for a batch-router run folder: the supply database's road network as
plain XML for netconvert (one edge per link and direction with its length, speed and lanes, and exactly the
database's turns as connections; a link with no turn is a dead end), one TAZ per location whose sources and sinks
are the location's links, and the trips file's trips from location to location, sorted by departure.
  peer_router_input.py <net-Supply.sqlite> <trips.csv> <out folder>
Writes nodes.nod.xml, edges.edg.xml, connections.con.xml, taz.add.xml and trips.trips.xml into the folder."""
import csv
import os
import sqlite3
import sys
from collections import defaultdict


def edge_id(link, direction):
    return f"{link}" if direction == 0 else f"{link}r"


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    supply, trips_file, out = sys.argv[1:]
    os.makedirs(out, exist_ok=True)
    db = sqlite3.connect(f"file:{supply}?mode=ro", uri=True)

    with open(os.path.join(out, "nodes.nod.xml"), "w") as f:
        f.write("<nodes>\n")
        for node, x, y in db.execute("SELECT node, x, y FROM Node"):
            f.write(f'  <node id="{node}" x="{x:.2f}" y="{y:.2f}"/>\n')
        f.write("</nodes>\n")

    road = {}
    with open(os.path.join(out, "edges.edg.xml"), "w") as f:
        f.write("<edges>\n")
        rows = db.execute("SELECT link, node_a, node_b, length, lanes_ab, fspd_ab, lanes_ba, fspd_ba FROM Link")
        for link, a, b, length, lanes_ab, speed_ab, lanes_ba, speed_ba in rows:
            for direction, (start, end, lanes, speed) in enumerate(
                    ((a, b, lanes_ab, speed_ab), (b, a, lanes_ba, speed_ba))):
                if lanes > 0:
                    road[(link, direction)] = edge_id(link, direction)
                    f.write(f'  <edge id="{edge_id(link, direction)}" from="{start}" to="{end}" numLanes="{lanes}"'
                            f' speed="{speed:.3f}" length="{max(length, 0.1):.2f}"/>\n')
        f.write("</edges>\n")

    successors = defaultdict(list)
    for link, direction, to_link, to_direction in db.execute("SELECT link, dir, to_link, to_dir FROM Connection"):
        if (link, direction) in road and (to_link, to_direction) in road:
            successors[road[(link, direction)]].append(road[(to_link, to_direction)])
    with open(os.path.join(out, "connections.con.xml"), "w") as f:
        f.write("<connections>\n")
        for edge in road.values():
            if edge not in successors:
                f.write(f'  <connection from="{edge}"/>\n')
            for to in successors[edge]:
                f.write(f'  <connection from="{edge}" to="{to}"/>\n')
        f.write("</connections>\n")

    links_of = defaultdict(list)
    for location, link in db.execute("SELECT location, link FROM Location_Links"):
        for direction in (0, 1):
            if (link, direction) in road:
                links_of[location].append(road[(link, direction)])
    with open(os.path.join(out, "taz.add.xml"), "w") as f:
        f.write("<additional>\n")
        for location, edges in sorted(links_of.items()):
            f.write(f'  <taz id="{location}">\n')
            for edge in edges:
                f.write(f'    <tazSource id="{edge}" weight="1"/>\n    <tazSink id="{edge}" weight="1"/>\n')
            f.write("  </taz>\n")
        f.write("</additional>\n")

    with open(trips_file, newline="") as f:
        trips = [(int(row["departure_time"]), row["trip_id"], row["origin"], row["destination"])
                 for row in csv.DictReader(f)]
    trips.sort(key=lambda trip: (trip[0], int(trip[1])))
    with open(os.path.join(out, "trips.trips.xml"), "w") as f:
        f.write("<routes>\n")
        for depart, trip, origin, destination in trips:
            f.write(f'  <trip id="{trip}" depart="{depart}" fromTaz="{origin}" toTaz="{destination}"/>\n')
        f.write("</routes>\n")
    print(f"{len(road)} edges, {sum(len(s) for s in successors.values())} turns, {len(links_of)} TAZ, "
          f"{len(trips)} trips")


if __name__ == "__main__":
    main()
