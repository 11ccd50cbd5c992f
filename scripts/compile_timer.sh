#!/usr/bin/env bash
# A compiler launcher that appends "user-seconds system-seconds wall-seconds output" for every
# compile to $BQ_COMPILE_TIMES (default build/compile_times.log): CPU per file, which stays
# meaningful on a loaded machine where the durations in .ninja_log do not.
#   rm -rf build/cost && cmake -S . -B build/cost -G Ninja -DBQ_BUILD_TESTS=ON \
#     -DCMAKE_CXX_COMPILER_LAUNCHER="$PWD/scripts/compile_timer.sh"
#   BQ_COMPILE_TIMES=$PWD/build/cost.times cmake --build build/cost -j4
#   scripts/compile_timer.sh --report build/cost.times 30
set -euo pipefail
if [ "${1:-}" = "--report" ]; then
  awk -v top="${3:-30}" '
    NF != 4 || $1 !~ /^[0-9.]+$/ { next }  # "Command exited with non-zero status" lines
    { out = $4; sub(/^.*CMakeFiles\//, "", out); cpu[out] = $1 + $2 }  # a rebuild replaces
    END {
      for (out in cpu) {
        target = out; sub(/\.dir\/.*/, "", target)
        by[target] += cpu[out]; total += cpu[out]; n++
      }
      printf "%d compiles, %.0f CPU seconds\n\nby target:\n", n, total
      for (t in by) printf "%8.1f  %s\n", by[t], t | "sort -rn"
      close("sort -rn")
      printf "\nslowest %d compiles:\n", top
      cmd = "sort -rn | head -n " top
      for (out in cpu) printf "%7.1f  %s\n", cpu[out], out | cmd
      close(cmd)
    }' "$2"
  exit 0
fi
out=unknown
previous=
for argument in "$@"; do
  [ "$previous" = "-o" ] && out="$argument"
  previous="$argument"
done
log="${BQ_COMPILE_TIMES:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build/compile_times.log}"
mkdir -p "$(dirname "$log")"
exec /usr/bin/time -a -o "$log" -f "%U %S %e $out" "$@"
