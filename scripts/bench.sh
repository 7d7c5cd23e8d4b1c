#!/usr/bin/env bash
# Builds the benchmarks in Release and prints the end-to-end tables: bench/registry_bench.cc
# (C++, through the CodeUnitRegistry facade) and bench/python_bench.py (through the installed
# package), each figure beside its floor and the ratio.
#
#   PYTHON=/path/to/venv/bin/python bash scripts/bench.sh [--reps N] [COUNT...]
#
# COUNT is a registry size (default: 1000 and 20000). PYTHON is the interpreter the package is
# installed into (default python3; prefer a virtual environment). BUILD_DIR (default
# build-bench) and JOBS (default 4, the build's parallelism) may be set too.
set -euo pipefail
cd "$(dirname "$0")/.."
PYTHON="${PYTHON:-python3}"
BUILD_DIR="${BUILD_DIR:-build-bench}"
JOBS="${JOBS:-4}"

PYTHON="$PYTHON" bash scripts/install_deps.sh --bench
cmake -S . -B "$BUILD_DIR" -G Ninja -DVEMO_BUILD_BENCHMARKS=ON -DVEMO_BUILD_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD_DIR" --target registry_bench -j "$JOBS" >/dev/null
CMAKE_BUILD_PARALLEL_LEVEL="$JOBS" "$PYTHON" -m pip install -q --no-build-isolation \
  --config-settings=cmake.build-type=Release .

echo "machine: $(nproc) hardware threads; load average $(cut -d' ' -f1-3 /proc/loadavg)"
"$BUILD_DIR/registry_bench" "$@"
"$PYTHON" bench/python_bench.py --bench-binary "$BUILD_DIR/registry_bench" "$@"
