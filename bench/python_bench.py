"""find_all, create and create_batch from Python, through the installed package, against the
floors of the C++ table.

The registry, the filter and the units to create come from registry_bench's generator
(`registry_bench generate`), so they are the units the C++ table measures. The floors come from
`registry_bench floor` on that same registry: the C++ reading loop (simdjson, 8 threads) and
the same files written as temporary file + fdatasync + rename. Computing them in Python instead
would measure the interpreter's reading loop, and the two tables would no longer share a floor.
Each figure is the best of several runs; after each write the generated files are put back
(`registry_bench reset`, untimed).

    python bench/python_bench.py --bench-binary build-bench/registry_bench [--reps N] [COUNT...]
"""

import argparse
import copy
import json
import os
import subprocess
import tempfile
import time

from quillmore_code_unit_registry import CodeUnitRegistry


def best_ms(reps, run, prepare=lambda: None, restore=lambda: None):
    """The best of `reps` timed runs of run(prepare()), restore() untimed after each."""
    best = float("inf")
    for _ in range(reps):
        argument = prepare()
        start = time.perf_counter()
        run(argument)
        best = min(best, (time.perf_counter() - start) * 1000)
        restore()
    return best


def bench_size(binary, count, reps):
    with tempfile.TemporaryDirectory(prefix="vemo-pybench-") as root:
        subprocess.run([binary, "generate", root, str(count)], check=True)
        with open(os.path.join(root, "workload.json"), encoding="utf-8") as f:
            workload = json.load(f)
        load_before = load_average()
        registry = CodeUnitRegistry.open(root)

        def reset():
            subprocess.run([binary, "reset", root, str(count)], check=True)

        found = []
        filtered = best_ms(reps, lambda _: found.append(
            len(registry.find_all({"filter": workload["filter"]}))))
        unfiltered = best_ms(reps, lambda _: registry.find_all())
        create = best_ms(reps, registry.create, lambda: copy.deepcopy(workload["single"]), reset)
        batch = best_ms(reps, registry.create_batch, lambda: copy.deepcopy(workload["batch"]),
                        reset)

        floors = json.loads(subprocess.run(
            [binary, "floor", root, str(count), "--reps", str(reps)],
            check=True, capture_output=True, text=True).stdout)
        if set(found) != {floors["selected"]}:
            raise SystemExit(f"find_all found {found} units, the floor {floors['selected']}")

    read = "read + parse + terms (C++)"
    written = "read + parse + terms, then the same files written (C++)"
    rows = [
        ("find_all, two-term filter", filtered, floors["read_ms"], read),
        ("find_all without a filter", unfiltered, floors["read_ms"], read),
        ("create of one unit", create, floors["create_ms"], written),
        (f"create_batch of {len(workload['batch'])} units", batch, floors["create_batch_ms"],
         written),
        ("create of one unit, against the read alone", create, floors["read_ms"], read),
        (f"create_batch of {len(workload['batch'])} units, against the read alone", batch,
         floors["read_ms"], read),
    ]
    print(f"\nPython, {count} units, {floors['bytes'] / 1e6:.1f} MB on disk; best of {reps}; "
          f"load average {load_before} at the start, {load_average()} at the end")
    print(f"{'operation':<52} {'figure':>11} {'floor':>11} {'ratio':>7}  floor measured as")
    for operation, figure, floor, floor_is in rows:
        print(f"{'Python ' + operation:<52} {figure:>8.1f} ms {floor:>8.1f} ms "
              f"{figure / floor:>7.2f}  {floor_is}")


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
