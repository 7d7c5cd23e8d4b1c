#!/usr/bin/env bash
# Builds and installs the package, then runs the Python tests. The same build also makes the
# test-only module _native_test_probes, which the wheel never holds: the tests import it from
# the build directory (VEMO_TEST_PROBES_DIR). A run that collects no test fails (pytest's exit
# status 5), as any other pytest failure does.
set -euo pipefail
cd "$(dirname "$0")/.."
PYTHON="${PYTHON:-python3}"
build_dir="build/python-tests"
"$PYTHON" -m pip install -q --no-build-isolation --config-settings=build-dir="$build_dir" \
  --config-settings=cmake.define.VEMO_BUILD_TEST_PROBES=ON .
VEMO_TEST_PROBES_DIR="$PWD/$build_dir/test_probes" "$PYTHON" -m pytest -q tests/python
