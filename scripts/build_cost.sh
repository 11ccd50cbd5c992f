#!/usr/bin/env bash
# Prints what a build folder's last build cost, from its .ninja_log: the total compile and
# link time (the sum of every step's duration, which is CPU time when the build ran with at
# most one job per core on an otherwise idle machine), the lines of C++ in the source tree
# (cpp, tests, bench), the time per line, the time per target, and the slowest steps.
#   scripts/build_cost.sh [build folder, default build/dev] [number of slowest steps, default 10]
# For a figure comparable between builds, build from clean with the cache off:
#   rm -rf build/cost && CCACHE_DISABLE=1 cmake -S . -B build/cost -G Ninja -DBQ_BUILD_TESTS=ON
#   CCACHE_DISABLE=1 cmake --build build/cost -j2 && scripts/build_cost.sh build/cost
# On a machine shared with other builds the durations are wall time, not CPU: measure CPU per
# file with scripts/compile_timer.sh instead.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${1:-$root/build/dev}"
top="${2:-10}"
log="$build_dir/.ninja_log"
if [ ! -f "$log" ]; then
  echo "build_cost: no $log (build that folder with Ninja first)" >&2
  exit 1
fi

# The lines of the tree the folder was built from.
source_dir="$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build_dir/CMakeCache.txt" 2>/dev/null || true)"
[ -d "$source_dir" ] || source_dir="$root"
lines=$(cd "$source_dir" && find cpp tests bench -type f \( -name '*.cpp' -o -name '*.h' \) -print0 |
  xargs -0 cat | wc -l)

# A rebuilt output appears once per build in the log: the last entry counts.
awk -v lines="$lines" -v top="$top" -F '\t' '
  /^#/ { next }
  { duration[$4] = $2 - $1 }
  END {
    total = 0; steps = 0
    for (out in duration) {
      if (out ~ /cmake\.verify_globs$/) continue
      ms = duration[out]; total += ms; steps++
      # Group by target (bq_ast, ast_tests, ...); links and other steps apart.
      area = "(links and other steps)"
      if (match(out, /CMakeFiles\/[^\/]+\.dir\//)) area = substr(out, RSTART + 11, RLENGTH - 16)
      by_area[area] += ms
    }
    printf "total        %8.1f s over %d steps\n", total / 1000, steps
    printf "C++ lines    %8d (cpp, tests, bench)\n", lines
    printf "per line     %8.1f ms\n", total / lines
    print ""
    print "by target:"
    for (a in by_area) printf "%9.1f s  %5.1f%%  %s\n", by_area[a] / 1000, 100 * by_area[a] / total, a | "sort -rn"
    close("sort -rn")
    print ""
    printf "slowest %d steps:\n", top
    cmd = "sort -rn | head -n " top
    for (out in duration) if (out !~ /cmake\.verify_globs$/) printf "%9.1f s  %s\n", duration[out] / 1000, out | cmd
    close(cmd)
  }' "$log"
