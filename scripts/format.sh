#!/usr/bin/env bash
# Formats every tracked C++ file with the house style (.clang-format); with --check, changes
# nothing and fails listing the files that differ from it (scripts/test.sh runs the check).
# Needs Debian's clang-format (scripts/setup.sh installs it).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
command -v clang-format >/dev/null || { echo "format: install clang-format (apt-get install clang-format)"; exit 2; }
mapfile -t files < <(git ls-files 'cpp/*' 'tests/*' 'bench/*' | grep -E '\.(h|cpp)$')
jobs="${BQ_JOBS:-$(nproc)}"
if [ "${1:-}" = "--check" ]; then
  # One clang-format per file, in parallel: the tree has about a thousand files.
  mapfile -t differing < <(printf '%s\0' "${files[@]}" |
    xargs -0 -n 16 -P "$jobs" sh -c 'for f; do clang-format "$f" | cmp -s - "$f" || echo "$f"; done' sh |
    sort)
  if [ ${#differing[@]} -gt 0 ]; then
    echo "format: ${#differing[@]} files differ from .clang-format (bash scripts/format.sh formats them):"
    printf '  %s\n' "${differing[@]}"
    exit 1
  fi
  exit 0
fi
printf '%s\0' "${files[@]}" | xargs -0 -n 16 -P "$jobs" clang-format -i
