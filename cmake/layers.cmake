# Unity builds: a target's files compiled in batches of eight, one compiler run per batch, so
# that the headers and the template instances the files share are compiled once per batch. A
# target opts in with UNITY (where it pays); -DCMAKE_UNITY_BUILD=ON turns it on for every
# target except those marked NO_UNITY, whose files still share file-local names. A file-local
# helper must therefore have a name of its own within its target.
function(bq_set_unity target)
  cmake_parse_arguments(ARG "UNITY;NO_UNITY" "" "" ${ARGN})
  if(ARG_NO_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)
  elseif(ARG_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  endif()
endfunction()

# Precompiled headers: nearly every file includes the same standard headers (<memory>,
# <functional>, <variant>, ... some 75 000 lines after preprocessing), which cost one to two
# seconds of parsing per file. Each target precompiles them once, with its own flags (the tests
# are compiled at another -O level and as PIE), and each of its files starts from the result.
# The Python targets put <Python.h> first, as the C API asks; the tests add GoogleTest.
# -DBQ_PRECOMPILED_HEADERS=OFF checks that every file includes what it uses.
set(BQ_PRECOMPILED_STD_HEADERS <algorithm> <cstddef> <cstdint> <expected> <functional> <memory>
  <optional> <span> <string> <string_view> <tuple> <type_traits> <unordered_map> <utility>
  <variant> <vector>)

function(bq_precompile_headers target)
  cmake_parse_arguments(ARG "PYTHON;GTEST" "" "" ${ARGN})
  if(NOT BQ_PRECOMPILED_HEADERS)
    return()
  endif()
  set(headers)
  if(ARG_PYTHON)
    list(APPEND headers <Python.h>)
  endif()
  list(APPEND headers ${BQ_PRECOMPILED_STD_HEADERS})
  if(ARG_GTEST)
    list(APPEND headers <gtest/gtest.h>)
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# One static library per source layer: every .cpp below cpp/<layer>/ belongs to it,
# so adding a file needs no edit here. Headers are included as "layer/file.h".
function(bq_add_layer layer)
  cmake_parse_arguments(ARG "UNITY;NO_UNITY;PYTHON" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/cpp/${layer}/*.cpp")
  if(sources)
    add_library(bq_${layer} STATIC ${sources})
    target_include_directories(bq_${layer} PUBLIC "${PROJECT_SOURCE_DIR}/cpp")
    target_link_libraries(bq_${layer} PUBLIC ${ARG_DEPS})
    bq_set_unity(bq_${layer} ${ARGN})
    if(ARG_PYTHON)
      bq_precompile_headers(bq_${layer} PYTHON)
    else()
      bq_precompile_headers(bq_${layer})
    endif()
  else()  # a layer with headers only (so far)
    add_library(bq_${layer} INTERFACE)
    target_include_directories(bq_${layer} INTERFACE "${PROJECT_SOURCE_DIR}/cpp")
    target_link_libraries(bq_${layer} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# Optimisation of the test code (not of the libraries it links, which keep the build type's):
# at -O3 the long tables of cases in test bodies take nearly twice the compile time of -O1,
# for no difference that matters in how fast the tests run.
set(BQ_TEST_OPTIMIZATION "-O1" CACHE STRING "Optimisation flag for the C++ test suites' own code")

# One GoogleTest executable per folder of tests/cpp/, run as one CTest test.
function(bq_add_test_suite folder)
  cmake_parse_arguments(ARG "UNITY;NO_UNITY" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tests/cpp/${folder}/*.cpp")
  if(NOT sources)
    return()
  endif()
  add_executable(${folder}_tests ${sources})
  target_link_libraries(${folder}_tests PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  target_include_directories(${folder}_tests PRIVATE "${PROJECT_SOURCE_DIR}/tests/cpp")
  bq_set_unity(${folder}_tests ${ARGN})
  bq_precompile_headers(${folder}_tests GTEST)
  target_compile_options(${folder}_tests PRIVATE ${BQ_TEST_OPTIMIZATION})
  add_test(NAME ${folder} COMMAND ${folder}_tests --gtest_brief=1)
endfunction()
