#!/usr/bin/env bash
# Fuzzes the problem reader with libFuzzer under AddressSanitizer and UndefinedBehaviorSanitizer
# (tests/fuzz/): bytes into deserialize_problem; bytes that decode as a message must write bytes
# that decode as the equal message; every accepted problem must write, read back
# and write the same bytes, print and render as LaTeX under their text budgets, then compile
# against random data, each without an internal error and stopping when a watchdog raises the
# interrupt flag (tests/fuzz/fuzzed_property.h). The project builds
# with g++, which cannot emit libFuzzer's own coverage hooks, so the code is compiled with g++'s
# -fsanitize-coverage=trace-pc,trace-cmp and tests/fuzz/coverage_counters.cpp turns the trace-pc
# calls into libFuzzer's inline counters; the engine is Debian's libFuzzer archive, installed
# here if missing, with its own trace-pc stub made weak. Not part of the test command: the unit
# tests replay the seeds and findings.
#   scripts/fuzz.sh [--structure] [runs, default 1000000] [extra libFuzzer arguments...]
# --structure mutates decoded messages (counts, offsets, node references, shared nodes, depths,
# declarations; tests/fuzz/message_mutator.h) instead of bytes, so that mutants reach the model
# checks, typing and compilation. Memory is capped (-rss_limit_mb, -malloc_limit_mb): an input
# whose cost grows out of proportion to it is a finding. A failing input is written to
# build/fuzz/findings/; copy it to tests/fuzz/findings/ once fixed, so that the unit tests
# replay it.
set -euo pipefail
target=problem_reader_fuzzer
if [ "${1:-}" = "--structure" ]; then
  target=problem_structure_fuzzer
  shift
fi
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
venv="${BQ_VENV:-$root/.venv}"
build_dir="${BQ_FUZZ_DIR:-$root/build/fuzz}"
jobs="${BQ_JOBS:-$(nproc)}"
python="${Python_EXECUTABLE:-$venv/bin/python}"
[ -x "$python" ] || python="$(command -v python3)"
runs="${1:-1000000}"
shift || true

debian_packages=(libfuzzer-14-dev binutils)
missing=()
for pkg in "${debian_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "fuzz: installing Debian packages: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}" >/dev/null
fi

mkdir -p "$build_dir"
engine="$build_dir/libfuzzer_engine.a"
if [ ! -f "$engine" ] || [ /usr/lib/llvm-14/lib/libFuzzer.a -nt "$engine" ]; then
  objcopy --weaken-symbol=__sanitizer_cov_trace_pc /usr/lib/llvm-14/lib/libFuzzer.a "$engine"
fi

flags="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
cmake -S "$root" -B "$build_dir" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBQ_BUILD_TESTS=ON \
  -DBQ_FUZZ_ENGINE="$engine" \
  -DPython_EXECUTABLE="$python" \
  -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$build_dir" -j "$jobs" --target "$target" protobuf_tests

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
# The layer's unit tests under the same sanitizers first.
"$build_dir/tests/protobuf_tests" --gtest_brief=1

corpus="$build_dir/corpus-$target"
findings="$build_dir/findings"
mkdir -p "$corpus" "$findings"
# -entropic=0: with 2^18 coverage counters, the entropic schedule spends nine tenths of the
# time updating its feature frequencies.
"$build_dir/tests/$target" "$corpus" "$root/tests/fuzz/seeds" \
  -runs="$runs" -timeout=5 -rss_limit_mb=2048 -malloc_limit_mb=2048 -max_len=65536 \
  -entropic=0 -print_final_stats=1 -artifact_prefix="$findings/" "$@"
