#!/usr/bin/env bash
# Checks constraint detection on the default path over seeded random models written through the
# public API (tests/python/detection_models.py): each is compiled with detection on and off, and
# detection must never fail a compile, change anything but the hints, write a hint that does
# not hold or a record twice, or miss the hint of a plain one-hot equality. The regular test
# suite checks a few hundred models (tests/python/test_detection_differential.py); this runs
# tens of thousands, in parallel. A failing seed prints its model: make it a fixed case of
# tests/python/test_constraint_detection.py once mended.
#   scripts/fuzz_detection.sh [--count 20000] [--start 0] [--jobs N]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
venv="${BQ_VENV:-$root/.venv}"
jobs="${BQ_JOBS:-$(( $(nproc) / 2 > 0 ? $(nproc) / 2 : 1 ))}"
cd "$root/tests/python"
exec "$venv/bin/python" detection_models.py --jobs "$jobs" "$@"
