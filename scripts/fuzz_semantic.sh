#!/usr/bin/env bash
# Checks compiled instances against the semantics of seeded random models written through the
# public API (tests/python/semantic_models.py, semantic_check.py): each is compiled with detection on and off, by
# one Compiler twice and after a protobuf round trip; the compiles must agree, and the instance
# (decision variables, constraints, objective and named functions, evaluated through ommx at
# random points) must be what the model says, computed independently in Python. The regular
# test suite checks a few hundred models (tests/python/test_semantic_differential.py); this runs
# tens of thousands, in parallel. A failing seed prints its model: make it a fixed case of
# tests/python/test_semantic_differential.py once mended.
#   scripts/fuzz_semantic.sh [--count 20000] [--start 0] [--jobs N]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
venv="${BQ_VENV:-$root/.venv}"
jobs="${BQ_JOBS:-$(( $(nproc) / 2 > 0 ? $(nproc) / 2 : 1 ))}"
cd "$root/tests/python"
exec "$venv/bin/python" semantic_check.py --jobs "$jobs" "$@"
