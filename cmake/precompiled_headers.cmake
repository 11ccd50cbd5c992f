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

# A host is a target of one empty file whose only work is its precompiled header:
#   bq_add_precompiled_host(<host> LIBRARY | PYTHON | TESTS [HEADERS <headers>...] [DEPS <targets>...])
# HEADERS, the project's own ("layer/file.h"), come after the standard ones; DEPS give the host
# the include folders and definitions of the target that reuses it.
function(bq_add_precompiled_host host kind)
  cmake_parse_arguments(ARG "" "" "HEADERS;DEPS" ${ARGN})
  set(project_headers)
  foreach(header IN LISTS ARG_HEADERS)
    list(APPEND project_headers "\"${header}\"")  # found on the include path
  endforeach()
  set(source "${CMAKE_BINARY_DIR}/generated/${host}.cpp")
  if(kind STREQUAL "TESTS")
    if(ARG_HEADERS)
      # Compiled as a suite's fixtures are (layers.cmake): an object library, so that DEPS are
      # never linked for it.
      file(CONFIGURE OUTPUT "${source}" CONTENT "// The host of a precompiled header.\n")
      add_library(${host} OBJECT "${source}")
      set_target_properties(${host} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
      target_compile_options(${host} PRIVATE ${CMAKE_CXX_COMPILE_OPTIONS_PIE})
      target_include_directories(${host} PRIVATE "${PROJECT_SOURCE_DIR}/tests/cpp")
    else()
      file(CONFIGURE OUTPUT "${source}" CONTENT "int main() { return 0; }\n")
      add_executable(${host} "${source}")
    endif()
    target_link_libraries(${host} PRIVATE GTest::gtest)
    target_compile_options(${host} PRIVATE ${BQ_TEST_OPTIMIZATION})
    target_precompile_headers(${host} PRIVATE ${BQ_PRECOMPILED_STD_HEADERS} <gtest/gtest.h>
      ${project_headers})
  else()
    file(CONFIGURE OUTPUT "${source}" CONTENT "// The host of a precompiled header.\n")
    add_library(${host} OBJECT "${source}")
    if(kind STREQUAL "PYTHON")
      target_link_libraries(${host} PRIVATE Python::Module)
      target_precompile_headers(${host} PRIVATE <Python.h> ${BQ_PRECOMPILED_STD_HEADERS}
        ${project_headers})
    else()
      target_precompile_headers(${host} PRIVATE ${BQ_PRECOMPILED_STD_HEADERS} ${project_headers})
    endif()
  endif()
  if(ARG_DEPS)
    target_link_libraries(${host} PRIVATE ${ARG_DEPS})
  endif()
  if(ARG_HEADERS)
    target_include_directories(${host} PRIVATE "${PROJECT_SOURCE_DIR}/cpp")
  endif()
endfunction()

if(BQ_PRECOMPILED_HEADERS)
  bq_add_precompiled_host(bq_pch_library LIBRARY)
  bq_add_precompiled_host(bq_pch_python PYTHON)
endif()

# bq_precompile_headers(target [PYTHON | TESTS] [HEADERS <headers>...] [DEPS <targets>...]): the
# target starts every file from its set. With HEADERS the target has a set of its own, which
# also holds those of the project's headers that nearly all its files include: in a layer high
# up, they take a second or more to parse in every batch (the compiler's state, the values),
# where loading them precompiled takes a few tenths. Writing such a set takes 5-15 s, so it
# pays only where many batches share it. DEPS: the target's own dependencies.
# CMake marks a precompiled set a system header, which hides the warnings of what it includes:
# list only headers that other targets, compiled from the common sets, include too (their own
# layer, a test suite), where those warnings still fail the build.
function(bq_precompile_headers target)
  cmake_parse_arguments(ARG "PYTHON;TESTS" "" "HEADERS;DEPS" ${ARGN})
  if(NOT BQ_PRECOMPILED_HEADERS)
    return()
  endif()
  if(ARG_HEADERS)
    if(ARG_PYTHON)
      set(kind PYTHON)
    elseif(ARG_TESTS)
      set(kind TESTS)
    else()
      set(kind LIBRARY)
    endif()
    bq_add_precompiled_host(bq_pch_${target} ${kind} HEADERS ${ARG_HEADERS} DEPS ${ARG_DEPS})
    target_precompile_headers(${target} REUSE_FROM bq_pch_${target})
  elseif(ARG_PYTHON)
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
