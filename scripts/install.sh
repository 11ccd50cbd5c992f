#!/usr/bin/env bash
# Builds the extension in build/dev (incrementally) and installs the package into the
# project's virtual environment. The same build folder also holds the C++ tests. Every
# compile's CPU is recorded into <build folder>/compile_times.log (scripts/compile_timer.sh).
# Every warning is an error here (BQ_WERROR), as in CI.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
venv="${BQ_VENV:-$root/.venv}"
build_dir="${BQ_BUILD_DIR:-$root/build/dev}"

bash "$root/scripts/setup.sh"
cd "$root"
"$venv/bin/python" -m pip install -q --no-build-isolation --no-deps \
  -C build-dir="$build_dir" \
  -C cmake.define.BQ_BUILD_TESTS=ON \
  -C cmake.define.BQ_WERROR=ON \
  -C cmake.define.BQ_COMPILE_TIMES="$build_dir/compile_times.log" \
  "$root"
