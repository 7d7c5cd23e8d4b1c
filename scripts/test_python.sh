#!/usr/bin/env bash
# Builds and installs the package, then runs the Python tests.
set -euo pipefail
cd "$(dirname "$0")/.."
PYTHON="${PYTHON:-python3}"
"$PYTHON" -m pip install -q --no-build-isolation .
status=0
"$PYTHON" -m pytest -q tests/python || status=$?
# pytest exits 5 when it collects no test; that is no failure while the suite is empty.
if [ "$status" -eq 5 ]; then status=0; fi
exit "$status"
