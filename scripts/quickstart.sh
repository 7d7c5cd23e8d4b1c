#!/usr/bin/env bash
# Installs what is needed, builds and installs the package, and runs the quickstart.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install_deps.sh
PYTHON="${PYTHON:-python3}"
"$PYTHON" -m pip install -q --no-build-isolation .
"$PYTHON" examples/quickstart.py
