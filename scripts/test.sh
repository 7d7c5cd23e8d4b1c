#!/usr/bin/env bash
# Installs what is needed, then runs every test: C++ through CTest, Python through pytest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install_deps.sh
bash scripts/test_cpp.sh build
bash scripts/test_python.sh
