# The targets of the source layers and of their C++ tests. Every target is compiled in unity
# batches (cmake/unity.cmake) and starts from the precompiled header of its flags
# (cmake/precompiled_headers.cmake).
include("${CMAKE_CURRENT_LIST_DIR}/unity.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/precompiled_headers.cmake")

# One static library per source layer: every .cpp below cpp/<layer>/ belongs to it,
# so adding a file needs no edit here. Headers are included as "layer/file.h".
#   bq_add_layer(<layer> [NO_UNITY] [BATCH_PERCENT <n>] [PYTHON] [DEPS <targets>...]
#                [PRECOMPILE <headers>... | PRECOMPILED_WITH <layer>])
# PRECOMPILE: project headers that nearly every file of the layer includes, precompiled with
# the standard ones for this layer (cmake/precompiled_headers.cmake); PRECOMPILED_WITH: the
# layer starts from the set of a layer below it, declared before it.
function(bq_add_layer layer)
  cmake_parse_arguments(ARG "NO_UNITY;PYTHON" "BATCH_PERCENT;PRECOMPILED_WITH" "DEPS;PRECOMPILE"
    ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/cpp/${layer}/*.cpp")
  if(sources)
    add_library(bq_${layer} STATIC ${sources})
    target_include_directories(bq_${layer} PUBLIC "${PROJECT_SOURCE_DIR}/cpp")
    target_link_libraries(bq_${layer} PUBLIC ${ARG_DEPS})
    bq_set_unity(bq_${layer} ${ARGN})
    set(own_headers)
    if(ARG_PRECOMPILE)
      set(own_headers HEADERS ${ARG_PRECOMPILE} DEPS ${ARG_DEPS})
    endif()
    if(ARG_PRECOMPILED_WITH AND BQ_PRECOMPILED_HEADERS)
      target_precompile_headers(bq_${layer} REUSE_FROM bq_pch_bq_${ARG_PRECOMPILED_WITH})
    elseif(ARG_PYTHON)
      bq_precompile_headers(bq_${layer} PYTHON ${own_headers})
    else()
      bq_precompile_headers(bq_${layer} ${own_headers})
    endif()
  else()  # a layer with headers only (so far)
    add_library(bq_${layer} INTERFACE)
    target_include_directories(bq_${layer} INTERFACE "${PROJECT_SOURCE_DIR}/cpp")
    target_link_libraries(bq_${layer} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# One GoogleTest executable per folder of tests/cpp/, run as one CTest test. In a folder, the
# files named *_test.cpp hold tests; every other .cpp holds fixtures and builders, declared in
# a header and compiled once, into the object library <folder>_fixtures, which the folder's
# suite links and so does every suite that names the folder among its FIXTURES (the model
# tests build typing trees, say).
#   bq_add_test_suite(<folder> [NO_UNITY] [BATCH_PERCENT <n>] [DEPS <targets>...]
#                     [FIXTURES <folders>...] [PRECOMPILE <headers>...])
# PRECOMPILE: headers that nearly every test file of the folder includes, precompiled for its
# suite alone (as bq_add_layer's).
function(bq_add_test_suite folder)
  cmake_parse_arguments(ARG "NO_UNITY" "BATCH_PERCENT" "DEPS;FIXTURES;PRECOMPILE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tests/cpp/${folder}/*.cpp")
  if(NOT sources)
    return()
  endif()
  set(fixtures ${sources})
  list(FILTER fixtures EXCLUDE REGEX "_test\\.cpp$")
  list(FILTER sources INCLUDE REGEX "_test\\.cpp$")
  if(fixtures)
    add_library(${folder}_fixtures OBJECT ${fixtures})
    target_link_libraries(${folder}_fixtures PUBLIC ${ARG_DEPS} GTest::gtest)
    target_include_directories(${folder}_fixtures PUBLIC "${PROJECT_SOURCE_DIR}/tests/cpp")
    bq_compile_as_test_code(${folder}_fixtures ${ARGN})
    # Compiled like the suites' own files (position-independent executable code), so that
    # they share one precompiled header.
    set_target_properties(${folder}_fixtures PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(${folder}_fixtures PRIVATE ${CMAKE_CXX_COMPILE_OPTIONS_PIE})
    list(PREPEND ARG_FIXTURES ${folder})
  endif()
  add_executable(${folder}_tests ${sources})
  target_link_libraries(${folder}_tests PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  foreach(other IN LISTS ARG_FIXTURES)
    target_link_libraries(${folder}_tests PRIVATE ${other}_fixtures)
  endforeach()
  target_include_directories(${folder}_tests PRIVATE "${PROJECT_SOURCE_DIR}/tests/cpp")
  set(own_headers)
  if(ARG_PRECOMPILE)
    set(own_headers HEADERS ${ARG_PRECOMPILE})
  endif()
  bq_compile_as_test_code(${folder}_tests ${ARGN} ${own_headers})
  add_test(NAME ${folder} COMMAND ${folder}_tests --gtest_brief=1)
endfunction()

function(bq_compile_as_test_code target)
  cmake_parse_arguments(ARG "NO_UNITY" "BATCH_PERCENT" "DEPS;FIXTURES;PRECOMPILE;HEADERS" ${ARGN})
  bq_set_unity(${target} ${ARGN})
  set(own_headers)
  if(ARG_HEADERS)
    set(own_headers HEADERS ${ARG_HEADERS} DEPS ${ARG_DEPS})
  endif()
  bq_precompile_headers(${target} TESTS ${own_headers})
  target_compile_options(${target} PRIVATE ${BQ_TEST_OPTIMIZATION})
endfunction()
