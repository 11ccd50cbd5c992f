# The flags every compile of the project takes: the language, position-independent code, hidden
# symbols, the build type's optimisation and the warnings. The build's yardstick
# (scripts/build_yardstick/) is compiled with them too, so that it measures this machine on the
# compiles the project runs.
set(CMAKE_CXX_STANDARD 23)  # g++ 12: std::expected; no <format>
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
# The extension and the test-only module link the same static libraries. Hidden symbols keep
# each module's copy to itself: exported template data (the dispatch tables of std::visit, say)
# would otherwise be merged across both modules at load, and one module would run the other's
# code, with the other's interned names.
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE Release CACHE STRING "Build type" FORCE)
endif()

# -Wrestrict: g++ 12 reports false positives inside std::string concatenation.
# -Werror=switch: a switch over an enumeration names every enumerator (no `default:` where the
# set is closed), so an enumerator added without its case fails to build.
add_compile_options(-Wall -Wextra -Wno-unused-parameter $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>
  -Wswitch -Werror=switch)
# g++ collects its own garbage first when its heap reaches 128 MB (its ceiling for the default,
# whatever the memory) and again each time it doubles. A compile of a file over the expression
# tree and its records allocates 0.3-1 GB, nearly all of it live until the end, so the early
# collections walk it for little: collecting from 512 MB on takes 10-20% off the CPU of the
# heavy compiles for up to a third more peak memory (about 1 GB for the heaviest; the light
# ones never reach it). The generated code is the same.
add_compile_options($<$<CXX_COMPILER_ID:GNU>:--param=ggc-min-heapsize=524288>)
# Every file compiled here is the project's own (the test and Python headers come in as system
# headers, which do not warn): CI and scripts/test.sh build with every warning an error.
option(BQ_WERROR "Treat every compiler warning as an error" OFF)
if(BQ_WERROR)
  add_compile_options(-Werror)
endif()
