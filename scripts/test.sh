#!/usr/bin/env bash
# Sets up what is missing, builds, installs, and runs every test: C++ unit tests, then pytest.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
venv="${BQ_VENV:-$root/.venv}"
export BQ_BUILD_DIR="${BQ_BUILD_DIR:-$root/build/dev}"

bash "$root/scripts/install.sh"
cd "$root"
ctest --test-dir "$BQ_BUILD_DIR" --output-on-failure -j "$(nproc)"
"$venv/bin/pytest" -q -p no:cacheprovider "$root/tests/python"
