"""find_all, create and create_batch from Python, through the installed package, against the
floors of the C++ table.

The registry, the filter and the units to create come from registry_bench's generator
(`registry_bench generate`), so they are the units the C++ table measures. The floors come from
`registry_bench floor` on that same registry: the C++ plain reader (readdir, openat, simdjson,
8 threads) and the same files written as temporary file + fdatasync + rename. Computing them in
Python instead would measure the interpreter's reading loop, and the two tables would no longer
share a floor.
Beside each floor stands the cost of building the operation's result as Python objects:
pickle.loads of the pickled result with the garbage collector off, which no conversion beats;
each figure's second ratio is against the floor and that together.
Each figure is the best of several runs, the operations and a run of the floors taking turns;
after each write the generated files are put back (`registry_bench reset`, untimed).

    python bench/python_bench.py --bench-binary build-bench/registry_bench [--reps N] [COUNT...]
"""

import argparse
import copy
import gc
import json
import os
import pickle
import subprocess
import tempfile
import time

from quillmore_code_unit_registry import CodeUnitRegistry


def timed(run, argument=None):
    """The milliseconds of run(argument), and its result, freed only after the clock stops."""
    start = time.perf_counter()
    result = run(argument)
    return (time.perf_counter() - start) * 1000, result


def loads_ms(data):
    """The milliseconds pickle.loads takes to build the objects pickled in `data`, the garbage
    collector off, as no conversion into Python objects can take less."""
    enabled = gc.isenabled()
    gc.disable()
    try:
        start = time.perf_counter()
        result = pickle.loads(data)
        elapsed = (time.perf_counter() - start) * 1000
    finally:
        if enabled:
            gc.enable()
    del result
    return elapsed


def bench_size(binary, count, reps):
    with tempfile.TemporaryDirectory(prefix="vemo-pybench-") as root:
        subprocess.run([binary, "generate", root, str(count)], check=True)
        with open(os.path.join(root, "workload.json"), encoding="utf-8") as f:
            workload = json.load(f)
        load_before = load_average()
        registry = CodeUnitRegistry.open(root)
        found = set()

        def reset():
            subprocess.run([binary, "reset", root, str(count)], check=True)

        operations = {
            "filtered": (lambda _: registry.find_all({"filter": workload["filter"]}), None),
            "unfiltered": (lambda _: registry.find_all(), None),
            "create": (registry.create, "single"),
            "batch": (registry.create_batch, "batch"),
        }
        # The operations, the loads of what they returned and the floors take turns; each keeps
        # its best time.
        best = {}
        for _ in range(reps):
            times = {}
            for key, (run, argument) in operations.items():
                argument = copy.deepcopy(workload[argument]) if argument else None
                times[key], result = timed(run, argument)
                if argument is not None:
                    reset()
                if key == "filtered":
                    found.add(len(result))
                pickled = pickle.dumps(result, protocol=pickle.HIGHEST_PROTOCOL)
                del result
                times[key + "_loads"] = loads_ms(pickled)
            floors = json.loads(subprocess.run(
                [binary, "floor", root, str(count), "--reps", "1"],
                check=True, capture_output=True, text=True).stdout)
            times.update({key: value for key, value in floors.items() if key.endswith("_ms")})
            for key, value in times.items():
                best[key] = min(best.get(key, float("inf")), value)
        if found != {floors["selected"]}:
            raise SystemExit(f"find_all found {found} units, the floor {floors['selected']}")

    read = "read + parse + terms (C++)"
    written = "read + parse + terms, then the same files written (C++)"
    batch = f"create_batch of {len(workload['batch'])} units"
    rows = [
        ("find_all, two-term filter", "filtered", "read_ms", read),
        ("find_all without a filter", "unfiltered", "read_ms", read),
        ("create of one unit", "create", "create_ms", written),
        (batch, "batch", "create_batch_ms", written),
        ("create of one unit, against the read alone", "create", "read_ms", read),
        (f"{batch}, against the read alone", "batch", "read_ms", read),
    ]
    print(f"\nPython, {count} units, {floors['bytes'] / 1e6:.1f} MB on disk; best of {reps}; "
          f"load average {load_before} at the start, {load_average()} at the end; loads: "
          "pickle.loads of the operation's result, the garbage collector off")
    print(f"{'operation':<58} {'figure':>11} {'floor':>11} {'ratio':>7} {'loads':>11} "
          f"{'floor+loads':>11} {'ratio':>7}  floor measured as")
    for operation, key, floor_key, floor_is in rows:
        figure, floor, loads = best[key], best[floor_key], best[key + "_loads"]
        print(f"{'Python ' + operation:<58} {figure:>8.1f} ms {floor:>8.1f} ms "
              f"{figure / floor:>7.2f} {loads:>8.1f} ms {floor + loads:>8.1f} ms "
              f"{figure / (floor + loads):>7.2f}  {floor_is}")


def load_average():
    with open("/proc/loadavg", encoding="ascii") as f:
        return " ".join(f.read().split()[:3])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bench-binary", required=True, help="the built registry_bench")
    parser.add_argument("--reps", type=int, default=0, help="runs per figure (default 5, 3 "
                        "above 5,000 units)")
    parser.add_argument("counts", nargs="*", type=int, default=[1000, 20000])
    args = parser.parse_args()
    for count in args.counts:
        bench_size(args.bench_binary, count, args.reps or (5 if count <= 5000 else 3))


if __name__ == "__main__":
    main()
