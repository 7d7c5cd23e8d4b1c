#!/usr/bin/env bash
# Builds and installs the package, then runs the Python tests. A run that collects no test
# fails (pytest's exit status 5), as any other pytest failure does.
set -euo pipefail
cd "$(dirname "$0")/.."
PYTHON="${PYTHON:-python3}"
"$PYTHON" -m pip install -q --no-build-isolation .
"$PYTHON" -m pytest -q tests/python
