#!/usr/bin/env bash
# A compiler launcher that appends "user-seconds system-seconds wall-seconds output build-folder"
# for every compile to $BQ_COMPILE_TIMES (default build/compile_times.log): CPU per file,
# which stays meaningful on a loaded machine where the durations in .ninja_log do not. It may
# sit in front of another launcher (ccache): the CPU of the whole chain is recorded.
#   rm -rf build/cost && cmake -S . -B build/cost -G Ninja -DBQ_BUILD_TESTS=ON \
#     -DCMAKE_CXX_COMPILER_LAUNCHER="$PWD/scripts/compile_timer.sh"
#   BQ_COMPILE_TIMES=$PWD/build/cost.times cmake --build build/cost -j4
#   scripts/compile_timer.sh --report build/cost.times [slowest N] [--yardstick YLOG] \
#     [--max-seconds S] [--max-ms-a-line M]
# (-DBQ_COMPILE_TIMES=<file> puts it in front of the chosen launcher: CMakeLists.txt.)
# The report prints the compiles, their CPU, CPU per line of C++ (library: cpp/, tests:
# tests/), the cost per target, the slowest compiles (a unity batch with its files) and the
# "build yardstick:" line; with --max-seconds it fails when a compile took more than S seconds
# of CPU on the reference machine, with --max-ms-a-line when the build took more than M ms a
# line there. This machine's factor comes from YLOG, which
#   scripts/compile_timer.sh --yardstick YLOG COMMAND...
# writes while it runs COMMAND (the build): the CPU of the build's yardstick
# (scripts/build_yardstick/) compiled one at a time beside it.
set -euo pipefail
if [ "${1:-}" = "--report" ]; then
  shift
  exec python3 "$(dirname "${BASH_SOURCE[0]}")/compile_cost_report.py" "$@"
fi
if [ "${1:-}" = "--yardstick" ]; then
  shift
  exec python3 "$(dirname "${BASH_SOURCE[0]}")/compile_cost_report.py" --measure-yardstick "$@"
fi
out=unknown
previous=
for argument in "$@"; do
  [ "$previous" = "-o" ] && out="$argument"
  previous="$argument"
done
log="${BQ_COMPILE_TIMES:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build/compile_times.log}"
mkdir -p "$(dirname "$log")"
exec /usr/bin/time -a -o "$log" -f "%U %S %e $out $PWD" "$@"
