#!/usr/bin/env bash
# Creates the benchmark-only environment with the peer engine's Python package. It is never a
# dependency of the project: only bench/eqsat/peer/peer_bench.py uses it.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
python3 -m venv "$here/.venv"
"$here/.venv/bin/pip" install --quiet --upgrade pip
"$here/.venv/bin/pip" install --quiet "egglog==13.2.0"
