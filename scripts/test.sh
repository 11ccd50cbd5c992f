#!/usr/bin/env bash
# Sets up what is missing, builds (every warning an error), installs, runs every test (C++ unit
# tests, then pytest) and checks the C++ sources' layout (scripts/format.sh --check).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
venv="${BQ_VENV:-$root/.venv}"
export BQ_BUILD_DIR="${BQ_BUILD_DIR:-$root/build/dev}"

# The build's cost: what this run compiled, and no translation unit above 20 s of CPU on the
# reference machine (a later machine may have two cores; split such a file, or compile what
# it shares once). A slower or busier machine scales the bound by what a line cost it (measured
# on a sample of the build's compiles when ccache served nearly all of them).
compile_times="$BQ_BUILD_DIR/compile_times.log"
mkdir -p "$BQ_BUILD_DIR" && : > "$compile_times"
bash "$root/scripts/install.sh"
cd "$root"
echo "What this run compiled (the whole build in a fresh build folder):"
bash "$root/scripts/compile_timer.sh" --report "$compile_times" 10 --max-seconds 20
ctest --test-dir "$BQ_BUILD_DIR" --output-on-failure -j "$(nproc)"
"$venv/bin/pytest" -q -p no:cacheprovider "$root/tests/python"
bash "$root/scripts/format.sh" --check
