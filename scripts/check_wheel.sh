#!/usr/bin/env bash
# Builds the wheel (incrementally, in build/dev), installs it with pip into a temporary folder
# and runs the type-stub tests against that installed copy: the stubs and py.typed must reach
# the installed package, and mypy --strict and pyright must accept the package's documented uses
# from it and refuse its misuses.
#   scripts/check_wheel.sh
#   BQ_TEST_PYTHON=/path/to/python scripts/check_wheel.sh   # run the tests with another Python
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
venv="${BQ_VENV:-$root/.venv}"
build_dir="${BQ_BUILD_DIR:-$root/build/dev}"
test_python="${BQ_TEST_PYTHON:-$venv/bin/python}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cd "$root"
"$venv/bin/python" -m pip wheel -q --no-build-isolation --no-deps \
  -C build-dir="$build_dir" \
  -C cmake.define.BQ_BUILD_TESTS=ON \
  -w "$work/wheelhouse" "$root"
"$venv/bin/python" -m pip install -q --no-deps --target "$work/site" "$work"/wheelhouse/*.whl

# mypy and pyright must be present: without them the tests that matter here would only be skipped.
"$test_python" -c "import mypy" || { echo "mypy is missing from $test_python" >&2; exit 1; }
"$test_python" -c "import basedpyright" || { echo "basedpyright is missing from $test_python" >&2; exit 1; }
# The installed copy comes first on the path; the build folder serves only the test-only module.
PYTHONPATH="$work/site" "$test_python" -c "
import brevanquist, sys
sys.exit(0 if brevanquist.__file__.startswith('$work/site/') else 'not the installed copy: ' + brevanquist.__file__)"
BQ_BUILD_DIR="$build_dir" PYTHONPATH="$work/site" \
  "$test_python" -m pytest -q -p no:cacheprovider "$root/tests/python/test_type_stubs.py" \
  "$root/tests/python/test_typed_use.py"
