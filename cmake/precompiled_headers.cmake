# Precompiled headers: nearly every file includes the same standard headers (<memory>,
# <functional>, <variant>, ... some 75 000 lines after preprocessing), which cost one to two
# seconds of parsing per file. They are precompiled once per set of compile flags and reused
# by every target with those flags (REUSE_FROM):
#   bq_pch_library  the libraries (the build type's -O level, -fPIC);
#   bq_pch_python   the libraries and modules over the C API (the same flags, <Python.h>
#                   first, as the C API asks);
#   bq_pch_tests    the C++ test suites (BQ_TEST_OPTIMIZATION, -fPIE, with GoogleTest).
# A precompiled header serves only compiles with the flags it was made with: GCC would warn
# (-Winvalid-pch) and parse the headers instead, so a target with flags of its own needs its
# own set. -DBQ_PRECOMPILED_HEADERS=OFF (an option of the top CMakeLists.txt) checks that
# every file includes what it uses.

set(BQ_PRECOMPILED_STD_HEADERS <algorithm> <cstddef> <cstdint> <expected> <functional> <memory>
  <optional> <span> <string> <string_view> <tuple> <type_traits> <unordered_map> <utility>
  <variant> <vector>)

# Optimisation of the test code (not of the libraries it links, which keep the build type's):
# at -O3 the long tables of cases in test bodies take nearly twice the compile time of -O1,
# for no difference that matters in how fast the tests run.
set(BQ_TEST_OPTIMIZATION "-O1" CACHE STRING "Optimisation flag for the C++ test suites' own code")

# A host is a target of one empty file whose only work is its precompiled header.
function(bq_add_precompiled_host host kind)
  set(source "${CMAKE_BINARY_DIR}/generated/${host}.cpp")
  if(kind STREQUAL "TESTS")
    file(CONFIGURE OUTPUT "${source}" CONTENT "int main() { return 0; }\n")
    add_executable(${host} "${source}")
    target_link_libraries(${host} PRIVATE GTest::gtest)
    target_compile_options(${host} PRIVATE ${BQ_TEST_OPTIMIZATION})
    target_precompile_headers(${host} PRIVATE ${BQ_PRECOMPILED_STD_HEADERS} <gtest/gtest.h>)
  else()
    file(CONFIGURE OUTPUT "${source}" CONTENT "// The host of a precompiled header.\n")
    add_library(${host} OBJECT "${source}")
    if(kind STREQUAL "PYTHON")
      target_link_libraries(${host} PRIVATE Python::Module)
      target_precompile_headers(${host} PRIVATE <Python.h> ${BQ_PRECOMPILED_STD_HEADERS})
    else()
      target_precompile_headers(${host} PRIVATE ${BQ_PRECOMPILED_STD_HEADERS})
    endif()
  endif()
endfunction()

if(BQ_PRECOMPILED_HEADERS)
  bq_add_precompiled_host(bq_pch_library LIBRARY)
  bq_add_precompiled_host(bq_pch_python PYTHON)
endif()

# bq_precompile_headers(target [PYTHON | TESTS]): the target starts every file from its set.
function(bq_precompile_headers target)
  cmake_parse_arguments(ARG "PYTHON;TESTS" "" "" ${ARGN})
  if(NOT BQ_PRECOMPILED_HEADERS)
    return()
  endif()
  if(ARG_PYTHON)
    target_precompile_headers(${target} REUSE_FROM bq_pch_python)
  elseif(ARG_TESTS)
    if(NOT TARGET bq_pch_tests)
      bq_add_precompiled_host(bq_pch_tests TESTS)  # GoogleTest is found only with the tests
    endif()
    target_precompile_headers(${target} REUSE_FROM bq_pch_tests)
  else()
    target_precompile_headers(${target} REUSE_FROM bq_pch_library)
  endif()
endfunction()
