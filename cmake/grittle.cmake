# grittle.cmake: what every build of Grittle shares, said once: the language and the
# compile flags, the program's modules (the library grittle_core), the benchmark scenes,
# and the unit suite's programs with their support. The native build (CMakeLists.txt)
# and each platform's (platform/*/CMakeLists.txt) include it and add only their own.
include_guard(GLOBAL)
get_filename_component(GRITTLE_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
include(${CMAKE_CURRENT_LIST_DIR}/catalogue.cmake)

# --- the language and the flags

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
# ISO mode: GNU mode would let the compiler fuse multiply-adds, and the pen's line
# walk must take plain single-precision steps, so that a stroke covers the same
# cells on every machine and compiler.
set(CMAKE_CXX_EXTENSIONS OFF)

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE Release CACHE STRING "Build type" FORCE)
endif()

# Assertions are part of the program's behaviour: no build type may switch them off.
foreach(config_flags CMAKE_CXX_FLAGS_RELEASE CMAKE_CXX_FLAGS_RELWITHDEBINFO CMAKE_CXX_FLAGS_MINSIZEREL)
  string(REPLACE "-DNDEBUG" "" ${config_flags} "${${config_flags}}")
endforeach()
add_compile_options(-Wall -Wextra -UNDEBUG -ffp-contract=off)

# --- the program's modules

# Every module but the entry point (src/grittle.cpp), which each platform has its own of.
set(GRITTLE_CORE_SOURCES
  action.cpp
  controls.cpp
  display.cpp
  emitter.cpp
  eventhandler.cpp
  eventqueue.cpp
  fpscounter.cpp
  framepace.cpp
  gamepad.cpp
  gp2xbuttons.cpp
  gp2xkeyboard.cpp
  gp2xstick.cpp
  main.cpp
  main-process.cpp
  particle-counter.cpp
  pen.cpp
  probability.cpp
  random.cpp
  readout.cpp
  sandbox-catalogue.cpp
  sandbox-field.cpp
  sandbox-step.cpp
  snapshot.cpp
  sdl2.cpp
  utils.cpp
  vmath.cpp
)
list(TRANSFORM GRITTLE_CORE_SOURCES PREPEND ${GRITTLE_ROOT}/src/)

# The step's own compile options, for the targets of the calling folder that compile it.
# The step's turns test cells and draw in turn, and every path through a turn draws
# again soon, so g++'s code hoisting computes each next draw ahead of the test that
# decides whether it is made: the work is the same when it is, but the extra live
# values spill in the per-cell loops and the work is wasted when it is not. The flag
# protects the turns, the row walks and the examination of sandbox-step.cpp. The
# sector recount of sandbox-field.cpp, which makes no draws, does not need it.
function(grittle_step_options_set)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set_source_files_properties(${GRITTLE_ROOT}/src/sandbox-step.cpp PROPERTIES COMPILE_OPTIONS -fno-code-hoisting)
  endif()
endfunction()

# grittle_core_add([SOURCE...]): the static library grittle_core of the program's modules
# and the platform's own sources given, the modules' headers public.
function(grittle_core_add)
  add_library(grittle_core STATIC ${GRITTLE_CORE_SOURCES} ${ARGN})
  target_include_directories(grittle_core PUBLIC ${GRITTLE_ROOT}/src)
  grittle_step_options_set()
endfunction()

# --- the benchmark scenes

# The scenes as a library of their own: the benchmark, the instruction counter's driver
# and the golden test all run the same scene code, and the reference step that the
# benchmark times and tests/test_reference_step.cpp checks the game's against.
function(grittle_scenes_add)
  if(TARGET grittle_scenes)
    return()
  endif()
  add_library(grittle_scenes STATIC ${GRITTLE_ROOT}/bench/scenes.cpp ${GRITTLE_ROOT}/bench/reference-step.cpp)
  target_include_directories(grittle_scenes PUBLIC ${GRITTLE_ROOT}/bench)
  target_link_libraries(grittle_scenes PUBLIC grittle_core)
endfunction()

# --- the unit suite

# grittle_test_support_add(GTEST target [SOURCE...]): the library grittle_test_support of
# the tests' shared fixtures, on the GoogleTest library target given, with the platform's
# own support sources. Its include folders hold tests/ and catalogue-read.h, the
# catalogue's names and colours as the build reads them (catalogue.cmake), for
# tests/test_catalogue.cpp to hold against the program's.
function(grittle_test_support_add)
  cmake_parse_arguments(PARSE_ARGV 0 support "" "GTEST" "")
  add_library(grittle_test_support STATIC ${GRITTLE_ROOT}/tests/support.cpp ${GRITTLE_ROOT}/tests/invariants.cpp
    ${GRITTLE_ROOT}/tests/e2e/colour-map.cpp ${support_UNPARSED_ARGUMENTS})
  target_link_libraries(grittle_test_support PUBLIC grittle_core ${support_GTEST})
  grittle_catalogue_read()
  set(rows "")
  foreach(name ${GRITTLE_ELEMENT_NAMES})
    string(REPLACE " " "_" key "${name}")
    string(APPEND rows "    {\"${name}\", \"${colour_${key}}\"},\n")
  endforeach()
  file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/generated/catalogue-read.h CONTENT
"// catalogue-read.h: written by the build (cmake/catalogue.cmake): the catalogue's names and colours as it reads them.
#pragma once

struct catalogue_read_row {
    const char *name;
    const char *colour;  // #rrggbb
};

constexpr catalogue_read_row catalogue_read[] = {
${rows}};
")
  target_include_directories(grittle_test_support PUBLIC ${GRITTLE_ROOT}/tests ${CMAKE_CURRENT_BINARY_DIR}/generated)
endfunction()

# grittle_unit_tests_add(MAIN target [EXCLUDE name...]): a program for each
# tests/test_*.cpp but those excluded, on grittle_test_support and the GoogleTest main
# given, each with what else it needs. Sets GRITTLE_UNIT_TESTS to their names, for the
# platform to run them its own way.
function(grittle_unit_tests_add)
  cmake_parse_arguments(PARSE_ARGV 0 unit "" "MAIN" "EXCLUDE")
  # The golden test runs the benchmark's own scenes; the reference-step test runs them
  # through the game's step and the benchmark's reference step side by side. The pen's
  # test compares the states that a stroke leaves as the reference-step test does.
  set(scene_tests test_golden test_pen test_reference_step)
  grittle_scenes_add()
  file(GLOB sources CONFIGURE_DEPENDS ${GRITTLE_ROOT}/tests/test_*.cpp)
  set(names)
  foreach(source ${sources})
    get_filename_component(name ${source} NAME_WE)
    if(name IN_LIST unit_EXCLUDE)
      continue()
    endif()
    add_executable(${name} ${source})
    target_link_libraries(${name} PRIVATE grittle_test_support ${unit_MAIN})
    if(name IN_LIST scene_tests)
      target_link_libraries(${name} PRIVATE grittle_scenes)
    endif()
    list(APPEND names ${name})
  endforeach()
  set(GRITTLE_UNIT_TESTS ${names} PARENT_SCOPE)
endfunction()
