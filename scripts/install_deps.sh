#!/usr/bin/env bash
# Installs what building and testing need: Debian packages with apt-get, Python tools with pip.
# With --bench, also what only the benchmarks need (the floor's parser).
# Idempotent: packages already present are not fetched again.
set -euo pipefail

APT_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  nlohmann-json3-dev libxxhash-dev libtbb-dev libfmt-dev uuid-dev libicu-dev
  libgtest-dev libgmock-dev libbenchmark-dev
)
if [ "${1:-}" = "--bench" ]; then
  APT_PACKAGES+=(libsimdjson-dev)
fi
PIP_PACKAGES=(pytest hypothesis scikit-build-core)

missing=()
for pkg in "${APT_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi

PYTHON="${PYTHON:-python3}"
pip_missing=()
for pkg in "${PIP_PACKAGES[@]}"; do
  "$PYTHON" -m pip show -q "$pkg" >/dev/null 2>&1 || pip_missing+=("$pkg")
done
if ((${#pip_missing[@]})); then
  "$PYTHON" -m pip install -q "${pip_missing[@]}"
fi
