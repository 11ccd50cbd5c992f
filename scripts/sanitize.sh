#!/usr/bin/env bash
# Builds the C++ unit tests under AddressSanitizer and UndefinedBehaviorSanitizer in a build
# folder of their own (build/sanitize; ccache shared with the other builds) and runs them.
# Run it before closing work on code that owns memory. Extra arguments go to ctest, e.g.
#   scripts/sanitize.sh -R ast
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
venv="${BQ_VENV:-$root/.venv}"
build_dir="${BQ_SANITIZE_DIR:-$root/build/sanitize}"
jobs="${BQ_JOBS:-$(nproc)}"
python="${Python_EXECUTABLE:-$venv/bin/python}"
[ -x "$python" ] || python="$(command -v python3)"

flags="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
cmake -S "$root" -B "$build_dir" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBQ_BUILD_TESTS=ON \
  -DPython_EXECUTABLE="$python" \
  -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_MODULE_LINKER_FLAGS="-fsanitize=address,undefined"

# Everything but the Python extension modules (targets named _*), which would need the
# sanitizer's runtime preloaded into the interpreter; pytest is not run here.
mapfile -t targets < <(cmake --build "$build_dir" --target help |
  sed -n 's/^\([a-z][a-z_]*\): phony$/\1/p' |
  grep -vxE 'test|edit_cache|rebuild_cache|list_install_components|install|bq_python_runtime|bq_binding')
cmake --build "$build_dir" -j "$jobs" --target "${targets[@]}"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" "$@"
