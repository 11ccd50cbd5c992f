# Unity builds: a target's files are compiled in batches, one compiler run per batch, so that
# the headers and template instances the files of a batch share are compiled once. A batch
# takes the target's files in order (neighbours in a folder share the most headers) until
# their weight would pass the target's budget; a file at or above the budget is compiled
# alone. A file weighs its lines and the lines of the template bodies it instantiates (the
# `*_impl.h` headers it includes: cpp/ast/README.md). Weights rather than a count of files keep
# every compile short enough on its own as files grow (CI refuses a translation unit above
# 20 s of CPU); a layer whose files cost more per line takes a share of the default budget
# (BATCH_PERCENT). Larger batches cost less CPU in all: what the files of a batch share (the
# headers past the precompiled ones, the template instances they all use, GoogleTest and the
# suite's support in a test suite) is compiled once a batch, and a function a header defines is
# optimised once a batch, not once a file. The default budget of 2400 lines (1200 before, the
# suites' batches half as many lines again) took a clean build from 945 to 896 CPU s (built
# side by side with the tree before, the slowest compile 7.6 reference s). A target whose
# larger batches make g++ 12 warn falsely, or inline less on a hot path, keeps its batches at
# a smaller share (cpp/CMakeLists.txt, tests/CMakeLists.txt).
# -DBQ_UNITY_BATCH_LINES=1000000 compiles each target as one batch, which shows every clash
# of names at once.
#
# Every file of a batch sees the file-local names of the files before it, so those names must
# be unique within the target: tests/python/test_unity_names.py checks it from the sources.
# A target whose files still share such names is built NO_UNITY.
option(BQ_UNITY_BUILD "Compile each target's files in batches" ON)
set(BQ_UNITY_BATCH_LINES 2400 CACHE STRING
  "Default budget of a unity batch, in lines of the batch's own .cpp files")

# The lines of a file (file(STRINGS) would split and join them at `;`, `[` and `]`).
function(bq_count_lines path out)
  file(READ "${path}" content)
  string(REGEX MATCHALL "\n" newlines "${content}")
  list(LENGTH newlines count)
  set(${out} ${count} PARENT_SCOPE)
endfunction()

# The lines of a source and of the *_impl.h headers it includes.
function(bq_unity_weight source out)
  bq_count_lines("${source}" weight)
  file(STRINGS "${source}" impl_includes REGEX "^#include \"[A-Za-z0-9_/]+_impl\\.h\"")
  foreach(line IN LISTS impl_includes)
    string(REGEX REPLACE "^#include \"([^\"]*)\".*" "\\1" header "${line}")
    foreach(root "${PROJECT_SOURCE_DIR}/cpp" "${PROJECT_SOURCE_DIR}/tests/cpp")
      if(EXISTS "${root}/${header}")
        bq_count_lines("${root}/${header}" count)
        math(EXPR weight "${weight} + ${count}")
        break()
      endif()
    endforeach()
  endforeach()
  set(${out} ${weight} PARENT_SCOPE)
endfunction()

# bq_set_unity(<target> [NO_UNITY] [BATCH_PERCENT <share>]): other arguments are ignored.
function(bq_set_unity target)
  cmake_parse_arguments(ARG "NO_UNITY" "BATCH_PERCENT" "" ${ARGN})
  if(ARG_NO_UNITY OR NOT BQ_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)
    return()
  endif()
  set(budget ${BQ_UNITY_BATCH_LINES})
  if(ARG_BATCH_PERCENT)
    math(EXPR budget "${budget} * ${ARG_BATCH_PERCENT} / 100")
  endif()
  get_target_property(sources ${target} SOURCES)
  set(batch 0)
  set(batch_weight 0)
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.cpp$")
      continue()
    endif()
    bq_unity_weight("${source}" weight)
    if(weight GREATER_EQUAL budget)
      continue()  # alone: compiled as it is
    endif()
    math(EXPR with_source "${batch_weight} + ${weight}")
    if(batch_weight GREATER 0 AND with_source GREATER budget)
      math(EXPR batch "${batch} + 1")
      set(with_source ${weight})
    endif()
    set(batch_weight ${with_source})
    set_property(SOURCE "${source}" TARGET_DIRECTORY ${target}
      PROPERTY UNITY_GROUP "${target}_${batch}")
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
endfunction()
