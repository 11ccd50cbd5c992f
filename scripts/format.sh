#!/usr/bin/env bash
# Formats every tracked C++ file with the house style (.clang-format); with --check, only lists
# the files that differ from it. Needs Debian's clang-format.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
command -v clang-format >/dev/null || { echo "format: install clang-format (apt-get install clang-format)"; exit 2; }
mapfile -t files < <(git ls-files 'cpp/*' 'tests/*' 'bench/*' | grep -E '\.(h|cpp)$')
if [ "${1:-}" = "--check" ]; then
  status=0
  for f in "${files[@]}"; do
    clang-format "$f" | cmp -s - "$f" || { echo "$f"; status=1; }
  done
  exit $status
fi
clang-format -i "${files[@]}"
