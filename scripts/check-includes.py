#!/usr/bin/env python3
"""Keeps the build graph in its declared layers: every file of libs/ and apps/ includes only files of its own
place or of places below it. Prints each include that reaches up (file, line and include) and exits 1.

    python3 scripts/check-includes.py [repository folder]

docs/architecture.md explains the layers; this table is the one they are checked against.
"""
import os
import re
import sys

# From the ground up. Each place is a library folder with its subfolders; folders on one line share a layer.
LAYERS = [
    ["libs/core"],
    ["libs/repository"],
    ["libs/population_synthesis"],
    ["libs/io"],
    ["libs/omx-cpp"],
    # Words of the scenario file and the trips file that the scenario and the supply services read too.
    ["libs/traffic_vocabulary", "libs/traveler_vocabulary"],
    ["libs/scenario_manager"],
    ["libs/transit_agencies_operations"],
    ["libs/micromobility_operations"],
    ["libs/tnc_operator"],
    ["libs/freight"],
    "MODEL",
    ["apps/batch_router"],
]

# The agent model is one target. Its folders stand in this order, from the ground up; each folder is listed
# itself (a new subfolder needs its own line). Headers include only their own folder and folders below it.
MODEL = [
    # Forward declarations of the agents, the run's flow settings and the engine agents of network and links.
    "libs/traffic_simulator",
    "libs/traffic_simulator/links",
    "libs/traffic_simulator/intersections",
    "libs/traffic_simulator/control",
    "libs/traffic_simulator/services",
    "libs/traffic_simulator/network",
    "libs/traffic_simulator/reader",
    "libs/traffic_simulator/operations",
    "libs/traveler_simulator",
    "libs/routing",
    "libs/traffic_simulator/skims",
    "libs/traffic_simulator/api",
    "libs/activity_simulator",
]

# Implementation files (.cpp) of the model may reach up along these pairs only: agents that meet at run time.
T = "libs/traffic_simulator/"
MODEL_UP = {
    (T + "links", T + "intersections"): "a link hands its vehicles to the turn movements at its end and wakes them",
    (T + "links", T + "control"): "a link's lane features follow the control at its downstream end",
    (T + "links", T + "services"): "cars park and stop at the curb on links",
    (T + "links", T + "network"): "a link reads the network it belongs to: its zones, settings and run totals",
    (T + "links", T + "operations"): "network events change a link's speed, capacity and lanes",
    (T + "links", "libs/traveler_simulator"): "a link loads, queues and moves vehicles along their plans",
    (T + "links", "libs/routing"): "a link writes its costs into the workers' routing copies",
    (T + "intersections", T + "control"): "an intersection's movements follow its control's signals and stops",
    (T + "intersections", T + "network"): "movements read the network they belong to: links by id, run totals",
    (T + "intersections", T + "api"): "an intersection taken over by an outside controller asks it through the API",
    (T + "intersections", "libs/traveler_simulator"): "turn movements pass vehicles between links along their plans",
    (T + "intersections", "libs/routing"): "a movement blends its turn times with the routers' historical turn table",
    (T + "control", T + "network"): "controls and ramp meters are read into, and placed by, the network",
    (T + "services", T + "network"): "a charging station reads the activity location it stands at",
    (T + "services", "libs/traveler_simulator"): "parking facilities hold vehicles and record their stays",
    (T + "network", T + "reader"): "the network reads itself from the supply database through its reader",
    (T + "network", "libs/traveler_simulator"): "the network unloads the vehicles left at the run's end, writes trajectories",
    (T + "network", "libs/routing"): "the network builds and owns its routable networks and answers road queries",
    (T + "network", T + "skims"): "the network answers zone-to-zone times from its skimming object",
    ("libs/traveler_simulator", "libs/routing"): "vehicles re-route on their worker's copy; plans read its values of time",
    ("libs/routing", T + "skims"): "skim routers fill the tables of the network's skimming object",
}

SOURCE_ENDINGS = (".h", ".hpp", ".cpp", ".cc")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def place_of(path):
    """(rank, model folder or None) of a repository-relative file path; None when it has no place."""
    folder = os.path.dirname(path)
    best = None
    for rank, layer in enumerate(LAYERS):
        entries = [(f, True) for f in MODEL] if layer == "MODEL" else [(e, False) for e in layer]
        for entry, exact in entries:
            hit = folder == entry or (not exact and folder.startswith(entry + "/"))
            if hit and (best is None or len(entry) > len(best[2])):
                best = (rank, entry if layer == "MODEL" else None, entry)
    return None if best is None else best[:2]


def resolve(root, including, name):
    """The repository-relative path an include names, or None when it is not a file of libs/ or apps/."""
    for base in (os.path.dirname(including), "libs", "apps"):
        candidate = os.path.normpath(os.path.join(base, name))
        if os.path.isfile(os.path.join(root, candidate)):
            return candidate if candidate.startswith(("libs/", "apps/")) else None
    return None


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    model_rank = {folder: i for i, folder in enumerate(MODEL)}
    faults = []
    for top in ("libs", "apps"):
        for folder, _, files in os.walk(os.path.join(root, top)):
            for name in sorted(files):
                if not name.endswith(SOURCE_ENDINGS):
                    continue
                path = os.path.relpath(os.path.join(folder, name), root)
                own = place_of(path)
                if own is None:
                    faults.append(f"{path}: its folder has no place in the declared layers")
                    continue
                with open(os.path.join(root, path), encoding="utf-8", errors="replace") as text:
                    for number, line in enumerate(text, 1):
                        match = INCLUDE.match(line)
                        target = match and resolve(root, path, match.group(1))
                        if not target:
                            continue
                        other = place_of(target)
                        if other is None or other[0] > own[0]:
                            faults.append(f"{path}:{number}: includes \"{match.group(1)}\" from a layer above its own")
                        elif own[1] and other[1] and model_rank[other[1]] > model_rank[own[1]]:
                            up = (own[1], other[1])
                            if path.endswith(".cpp") and up in MODEL_UP:
                                continue
                            faults.append(f"{path}:{number}: includes \"{match.group(1)}\" from a model folder above "
                                          f"its own ({other[1]} over {own[1]})")
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} includes break the layers; see docs/architecture.md", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
