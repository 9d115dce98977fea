# Helpers that keep every subsystem's CMake file short: a library is every
# .cpp under its folder, a test binary is every .cpp under its test folder.

# Precompiled headers (TS_PCH=ON): each library and test binary
# precompiles the standard library headers (and the test binaries
# GoogleTest's) that most of its files read. Off by default: measured with
# GCC 12, a file compiled with them took about 8 % less processor time,
# about what building the precompiled headers costs, since these files
# spend their time instantiating templates and generating code, not
# reading headers; and ccache (which then has to be told to ignore the
# header's macros and time stamps) misses in every other source folder.
option(TS_PCH "Precompile the system headers of libraries and test binaries" OFF)
set(TS_PRECOMPILED_HEADERS
  <algorithm> <array> <chrono> <cmath> <cstdarg> <cstddef> <cstdint> <cstdio> <cstdlib>
  <cstring> <deque> <filesystem> <fstream> <functional> <iosfwd> <iterator> <limits> <list>
  <map> <memory> <mutex> <optional> <set> <sstream> <string> <unordered_map> <unordered_set>
  <utility> <variant> <vector>)

# ts_precompile(TARGET [HEADER ...]) - with TS_PCH, precompiles the common
# headers and the given ones (as <header>) for TARGET's files.
function(ts_precompile target)
  if(TS_PCH)
    target_precompile_headers(${target} PRIVATE ${TS_PRECOMPILED_HEADERS} ${ARGN})
    if(CCACHE_PROGRAM)
      set_property(TARGET ${target} PROPERTY CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env
                   CCACHE_SLOPPINESS=pch_defines,time_macros ${CCACHE_PROGRAM})
    endif()
  endif()
endfunction()

set(TS_LIB_UNITY_BATCH 8 CACHE STRING "Library files compiled together in one unity batch (1: each alone)")

# ts_unity(TARGET) - compiles TARGET's files in unity batches of
# TS_LIB_UNITY_BATCH files, each batch one compiler run: the library files of
# one folder read the same heavy headers (Boost, Qt, the library's own) and
# instantiate the same templates, which a batch parses and generates once.
# A batch is one translation unit: file-local helpers (anonymous namespace,
# static) carry names that no other file of the library uses. A file that
# cannot (a macro it must set before the system headers) is compiled alone
# through the SKIP_UNITY_BUILD_INCLUSION property. The application's library
# (tsapp) and the GUI library (tsui), whose files are still coming, compile
# file by file.
function(ts_unity target)
  if(TS_LIB_UNITY_BATCH GREATER 1)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON
                                               UNITY_BUILD_BATCH_SIZE ${TS_LIB_UNITY_BATCH})
  endif()
endfunction()

# ts_library(NAME DIR [LIBS ...] [INCLUDES ...] [PRECOMPILE <header> ...]) -
# static library of all sources under DIR. Position-independent, as every
# library of the program is (those over Qt are through Qt's own targets):
# the desktop program's module (source/program) is a shared object made of
# them.
function(ts_library name dir)
  cmake_parse_arguments(TS "" "" "LIBS;INCLUDES;PRECOMPILE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  add_library(${name} STATIC ${srcs})
  ts_unity(${name})
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_link_libraries(${name} PUBLIC ${TS_LIBS})
  if(TS_INCLUDES)
    target_include_directories(${name} PUBLIC ${TS_INCLUDES})
  endif()
  # A precompiled header pays off from a handful of files on.
  list(LENGTH srcs count)
  if(count GREATER 5)
    ts_precompile(${name} ${TS_PRECOMPILE})
  endif()
endfunction()

set(TS_TEST_UNITY_BATCH 8 CACHE STRING "Test files compiled together in one unity batch (1: each alone)")
set(TS_TEST_OPTIMISE -O1 CACHE STRING "Optimisation of the test binaries' own files in Release builds")

# ts_test(NAME DIR [LIBS ...] [PRECOMPILE <header> ...]) - one GoogleTest
# binary of all sources under DIR, registered with CTest test by test. The
# program runner of bench/ (run_program.h) is linked in.
function(ts_test name dir)
  cmake_parse_arguments(TS "" "" "LIBS;PRECOMPILE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${TS_LIBS} ts_run_program GTest::gtest GTest::gmock
                        GTest::gtest_main)
  ts_precompile(${name} <gtest/gtest.h> ${TS_PRECOMPILE})
  # The test binaries cost more to compile than the libraries they test, and
  # their files read the same heavy headers (GoogleTest, Boost, the library
  # headers) and instantiate the same templates: they compile in unity batches
  # of TS_TEST_UNITY_BATCH files, each batch one compiler run, and with less
  # optimisation than the libraries (the tests' time goes into the libraries'
  # code, which keeps -O2). A batch is one translation unit: where a file's
  # own names (helpers, file-scope using-declarations) would clash with
  # another file's of its batch, the file puts them in a namespace named
  # after it.
  if(TS_TEST_UNITY_BATCH GREATER 1)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON
                                             UNITY_BUILD_BATCH_SIZE ${TS_TEST_UNITY_BATCH})
  endif()
  target_compile_options(${name} PRIVATE $<$<CONFIG:Release>:${TS_TEST_OPTIMISE}>)
  target_compile_definitions(${name} PRIVATE
    TS_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
    TS_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endfunction()

# ts_fuzzer(NAME SOURCE [LIBS ...]) - a libFuzzer target.
function(ts_fuzzer name source)
  cmake_parse_arguments(TS "" "" "LIBS" ${ARGN})
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE ${TS_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()

# Copies the resources folder (string tables...) beside a program, where the
# program looks for it. Generated data (the font resources of libs/Folmarin)
# goes there too. Programs that share a folder share one copy step, so two
# copies never write into the same folder at once.
function(ts_copy_resources target)
  set(dir ${CMAKE_CURRENT_BINARY_DIR})
  string(MAKE_C_IDENTIFIER "${dir}" id)
  set(step ts_resources_${id})
  if(NOT TARGET ${step})
    set(commands COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/resources
                         ${dir}/Resources)
    if(TARGET folmarin_font_resources OR TARGET ts_gui_images)
      list(APPEND commands COMMAND ${CMAKE_COMMAND} -E copy_directory
           ${CMAKE_BINARY_DIR}/generated-resources ${dir}/Resources)
    endif()
    add_custom_target(${step} ${commands} VERBATIM)
    if(TARGET folmarin_font_resources)
      add_dependencies(${step} folmarin_font_resources)
    endif()
    if(TARGET ts_icc_resources)
      add_dependencies(${step} ts_icc_resources)
    endif()
    if(TARGET ts_gui_images)
      add_dependencies(${step} ts_gui_images)
    endif()
  endif()
  add_dependencies(${target} ${step})
endfunction()
