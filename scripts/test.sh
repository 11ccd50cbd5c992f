#!/usr/bin/env bash
# Sets up what is missing, builds (every warning an error), installs, runs every test (C++ unit
# tests, then pytest) and checks the C++ sources' layout (scripts/format.sh --check).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
venv="${BQ_VENV:-$root/.venv}"
export BQ_BUILD_DIR="${BQ_BUILD_DIR:-$root/build/dev}"

# The build's cost, in the reference machine's terms: this machine is measured on the
# yardstick (a fixed source compiled with the project's flags, one at a time beside the build's
# own compiles), and no translation unit may take above 20 s of CPU on the reference machine (a
# later machine may have two cores; split such a file, or compile what it shares once), nor a
# clean build above 12 ms a line (20% above what it cost when the yardstick was calibrated).
compile_times="$BQ_BUILD_DIR/compile_times.log"
yardstick="$BQ_BUILD_DIR/yardstick.log"
mkdir -p "$BQ_BUILD_DIR" && : > "$compile_times"
bash "$root/scripts/setup.sh"  # the compiler, CMake and Ninja for the yardstick
bash "$root/scripts/compile_timer.sh" --yardstick "$yardstick" bash "$root/scripts/install.sh"
cd "$root"
echo "What this run compiled (the whole build in a fresh build folder):"
bash "$root/scripts/compile_timer.sh" --report "$compile_times" 10 \
  --yardstick "$yardstick" \
  --max-seconds 20 --max-ms-a-line 12
ctest --test-dir "$BQ_BUILD_DIR" --output-on-failure -j "$(nproc)"
"$venv/bin/pytest" -q -p no:cacheprovider "$root/tests/python"
bash "$root/scripts/format.sh" --check
