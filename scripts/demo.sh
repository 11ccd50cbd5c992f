#!/usr/bin/env bash
# The main job: set up, build and install, then run the demo.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
venv="${BQ_VENV:-$root/.venv}"
bash "$root/scripts/install.sh"
"$venv/bin/python" "$root/examples/demo.py"
