#!/usr/bin/env bash
# Checks the include layering of src/core (scripts/check_layers.sh), then builds the core and its
# C++ tests in BUILD_DIR and runs them through CTest.
# Usage: scripts/test_cpp.sh [BUILD_DIR] [extra cmake arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${1:-build}"
shift || true
bash scripts/check_layers.sh
cmake -S . -B "$build_dir" -G Ninja -DVEMO_BUILD_TESTS=ON "$@" >/dev/null
cmake --build "$build_dir" -j "$(nproc)"
ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)"
