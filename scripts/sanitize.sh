#!/usr/bin/env bash
# Builds the C++ unit tests and the extension under AddressSanitizer and UndefinedBehaviorSanitizer
# in a build folder of their own (build/sanitize; ccache shared with the other builds), runs the
# unit tests, then the Python tests of the paths where user input reaches native code most
# directly (reading protobuf messages, the decorator and call-site capture, random generation,
# compiling, rows written in a loop) against the sanitized extension. Run it before closing work
# on code that owns memory. Extra arguments go to ctest, e.g.
#   scripts/sanitize.sh -R ast
# BQ_SANITIZE_PYTEST="" skips the Python tests; set it to other test files to run those.
#
# --thread (the first argument) builds under ThreadSanitizer instead, in build/tsan, and runs
# the unit tests and the Python tests of the paths that work on several threads at once
# (detection beside the compile, hints compiled beside the encoding, long families, variables
# and hints written in parts, their stops by Ctrl-C, deep models compiled at once, rows written
# on one thread and let go on others). Not run in CI: it takes a while.
#   scripts/sanitize.sh --thread -R 'support|ommx|compiler'
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
venv="${BQ_VENV:-$root/.venv}"
thread=0
if [ "${1:-}" = "--thread" ]; then
  thread=1
  shift
fi
if [ "$thread" = 1 ]; then
  build_dir="${BQ_SANITIZE_DIR:-$root/build/tsan}"
else
  build_dir="${BQ_SANITIZE_DIR:-$root/build/sanitize}"
fi
jobs="${BQ_JOBS:-$(nproc)}"
python="${Python_EXECUTABLE:-$venv/bin/python}"
[ -x "$python" ] || python="$(command -v python3)"
python_tests="${BQ_SANITIZE_PYTEST-test_protobuf_reader.py test_protobuf_roundtrip.py \
test_costly_inputs.py test_decorator_desugaring.py test_decorator_positions.py \
test_decorated_source.py test_expression_spans.py test_random_data.py test_generation_hints.py \
test_compile_solve.py test_compile_dictionary_keys.py test_instance_data_sources.py \
test_constraints_written_in_a_loop.py test_detection_written_rows.py test_compile_associations.py \
test_families_typed_in_a_loop.py test_families_taken_at_once.py test_rows_dropped_on_other_threads.py}"
sanitizers=address,undefined
flags="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
if [ "$thread" = 1 ]; then
  python_tests="${BQ_SANITIZE_PYTEST-test_constraint_detection.py test_compile_families.py \
test_compile_dictionary_keys.py test_detection_interrupts.py test_interrupts.py \
test_deep_threads.py test_rows_dropped_on_other_threads.py test_constraints_written_in_a_loop.py \
test_detection_written_rows.py}"
  sanitizers=thread
  flags="-fsanitize=thread -fno-omit-frame-pointer"
  # The sanitizer's shadow call stack holds 65,536 frames a thread (a fiber's too), far fewer
  # than the unit tests of trees a million levels deep use, and its bookkeeping of the large
  # stack's pages grows with every deep run: these tests crash in its runtime, overflow that
  # stack or run out of memory (13.8 GB) at depths only the other builds' stacks reach. They
  # run in the other modes; the rest of each suite runs here.
  deep_only=(
    '*Deep*' '*deep*'
    LogicalOperatorsTest.LongChainsAsLoopsBuildThem
    SubscriptsTest.NestedSubscriptsTypeOnce
    ScalarViewsTest.AnObjectiveGrownStepByStepPrintsAndDrops
    RoundTrip.ATenThousandTermChainConvertsBothWays
    LatexAnalysis.ALongSumIsAnalysed
    RefineFailures.LongSumsRefineOrStopWithinTheirBudget
  )
  export GTEST_FILTER="${GTEST_FILTER:--$(IFS=:; echo "${deep_only[*]}")}"
else
  # The rebuild of IR trees takes more stack a level than typing does: under the address
  # sanitizer's larger frames it refuses the 3,000 levels its test builds (past 2,949, with a
  # clean depth error). It runs in the optimised build, at 10^5 levels.
  export GTEST_FILTER="${GTEST_FILTER:--RebuildTest.DeepChainRebuildsWithoutExhaustingTheStack}"
fi
# Python cases whose child nests deeper than a sanitized build takes: the address sanitizer's
# larger frames make the large stack refuse them (a RecursionError past 18,365 and 15,004
# levels, past 28,273 for the display of 10^5 levels nested in turn, and past 24,215 for the
# detection of a sum of 3x10^4 terms, whose warning spells the whole problem; past 13,090 for a
# right chain deeper than the reader walks, past 2,027 and 2,125 for the plain-node builds that
# the zigzag of differences and the signed-tree table compare their compact builds with, and past
# 28,482 for the evaluation of a sum of 10^5 terms written term by term that fails at its fourth
# term, whose call stack the call-stack text table shortens, and for the display of an objective
# of 10^5 `+=` closed by a placeholder); under the thread sanitizer the typing of the chain of 10^5 levels overflows the shadow
# call stack (a crash in the runtime's __tsan::TraceSwitch), and the child of 1.5x10^5 nested
# shapes outgrows the memory (killed at 10.7 GB), as does the child of 10^6 squared differences
# (killed at 17 GB). They run in the optimised build.
deep_python=(
  test_interrupts.py::test_ctrl_c_early_in_a_first_deep_compile_is_answered_within_a_fifth_of_a_second
  'test_interrupts.py::test_ctrl_c_into_a_compile_nested_through_both_operands_is_answered_within_a_fifth_of_a_second[seven-shapes-in-turn]'
  'test_protobuf_interrupts.py::test_ctrl_c_stops_to_protobuf_within_a_fifth_of_a_second[turns-shown]'
  'test_detection_interrupts.py::test_ctrl_c_stops_detection_over_a_written_sum_within_a_fifth_of_a_second[loaded]'
  test_chains_read_back.py::test_a_chain_on_the_right_deeper_than_the_reader_walks_is_refused_on_both_walks
  'test_term_tree_sides.py::test_a_side_given_up_unread_builds_as_the_general_road_does[a zigzag of 5000 differences on the left]'
  test_signed_trees.py::test_signed_trees_compile_as_the_general_road_and_plain_nodes_do
  'test_call_stack_texts.py::test_the_call_stack_of_a_large_model_is_a_few_short_lines[index_out_of_bounds]'
  test_problem.py::test_objective_of_a_hundred_thousand_terms
  test_interrupts.py::test_ctrl_c_into_the_compile_of_a_million_squared_differences
)
deselected=()
for case in "${deep_python[@]}"; do deselected+=(--deselect "tests/python/$case"); done

# Line tables only (-g1): a report's frames keep their functions, files and lines, and the build
# folders take a fraction of the disk (the thread one 3.7 GB, 25 GB with full debug information).
cmake -S "$root" -B "$build_dir" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  -DBQ_BUILD_TESTS=ON \
  -DPython_EXECUTABLE="$python" \
  -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=$sanitizers" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=$sanitizers" \
  -DCMAKE_MODULE_LINKER_FLAGS="-fsanitize=$sanitizers"

# The C++ tests first, then the extension modules (`_brevanquist`, and `_bq_testing` that some
# Python tests use) for the Python part.
mapfile -t targets < <(cmake --build "$build_dir" --target help |
  sed -n 's/^\([a-z][a-z_]*\): phony$/\1/p' |
  grep -vxE 'test|edit_cache|rebuild_cache|list_install_components|install|bq_python_runtime|bq_binding')
cmake --build "$build_dir" -j "$jobs" --target "${targets[@]}"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
# A race fails the test that met it (a report makes the process exit with 66 at its end).
export TSAN_OPTIONS="${TSAN_OPTIONS:-second_deadlock_stack=1:history_size=4}"
ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" "$@"

[ -n "$python_tests" ] || exit 0
cmake --build "$build_dir" -j "$jobs" || {
  echo "sanitize: the C++ tests passed; the extension modules do not build with these flags" >&2
  exit 1
}
# The interpreter is not instrumented, so the sanitizers' runtimes are loaded before it. Leaks
# are not looked for: the interpreter keeps what it allocated until exit. The time limits of
# some tests are for the optimised build: the sanitized one is slower, so they are relaxed.
preload="$(g++ -print-file-name=libasan.so) $(g++ -print-file-name=libubsan.so)"
tests=()
for file in $python_tests; do tests+=("$root/tests/python/$file"); done
cd "$root"
if [ "$thread" = 1 ]; then
  # The interpreter's own races (its lock-free counters, read without the lock held by design)
  # are not ours: scripts/tsan_python.supp leaves them out. Every child a test starts inherits
  # the runtime and the options. Each file runs in a process of its own: the runtime's memory
  # grows with the threads and deep runs a process has had (a process running a few of these
  # files one after the other reached 16 GB).
  failed=0
  for test in "${tests[@]}"; do
    LD_PRELOAD="$(g++ -print-file-name=libtsan.so)" \
      TSAN_OPTIONS="${TSAN_OPTIONS}:suppressions=$root/scripts/tsan_python.supp" \
      PYTHONPATH="$build_dir/python_pkg" BQ_BUILD_DIR="$build_dir" BQ_SLOW_BUILD=1 \
      "$venv/bin/pytest" -q -p no:cacheprovider "${deselected[@]}" "$test" || failed=1
  done
  exit "$failed"
fi
LD_PRELOAD="$preload" \
  ASAN_OPTIONS="${ASAN_OPTIONS}:detect_leaks=0:verify_asan_link_order=0" \
  PYTHONPATH="$build_dir/python_pkg" BQ_BUILD_DIR="$build_dir" BQ_SLOW_BUILD=1 \
  "$venv/bin/pytest" -q -p no:cacheprovider "${deselected[@]}" "${tests[@]}"
