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
# program runner of bench/ (run_program.h) is linked in, and the tests' main
# with the second processes of tests/support/child_body.h (ts_test_main of
# tests/CMakeLists.txt), unless DIR has a main of its own.
function(ts_test name dir)
  cmake_parse_arguments(TS "" "" "LIBS;PRECOMPILE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${TS_LIBS} ts_run_program GTest::gtest GTest::gmock
                        ts_test_main)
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

# ts_forbid_links(TARGET LIBRARY...): configuring fails when TARGET, through
# any library it links (directly or through others), links one of LIBRARY.
# Call it once every target is defined. The walk follows what the linker and
# the loader get: LINK_LIBRARIES, INTERFACE_LINK_LIBRARIES and, of imported
# libraries, the libraries they were linked with (IMPORTED_LINK_*), for every
# configuration. A generator expression is taken at its widest: every target
# named anywhere in it counts as linked, whatever its condition. Qt's
# imported targets that a subfolder found (and so are unseen here) are looked
# up again. A library named by its file or as -l<name> counts as the target
# whose file that is.
function(ts_forbid_links target)
  set(_forbidden "")
  set(_files "")
  foreach(_library IN LISTS ARGN)
    _ts_link_target(_library "${_library}")
    list(APPEND _forbidden ${_library})
    if(TARGET ${_library})
      _ts_link_file_names(_names ${_library})
      foreach(_name IN LISTS _names)
        list(APPEND _files "${_name}=${_library}")
      endforeach()
    endif()
  endforeach()
  set(_pending ${target})
  set(_seen "")
  while(_pending)
    list(POP_FRONT _pending _item)
    if(_item IN_LIST _seen)
      continue()
    endif()
    list(APPEND _seen ${_item})
    if(NOT TARGET ${_item})
      continue()
    endif()
    get_target_property(_type ${_item} TYPE)
    set(_properties INTERFACE_LINK_LIBRARIES)
    if(NOT _type STREQUAL "INTERFACE_LIBRARY")
      list(APPEND _properties LINK_LIBRARIES)
    endif()
    get_target_property(_imported ${_item} IMPORTED)
    if(_imported)
      get_target_property(_configs ${_item} IMPORTED_CONFIGURATIONS)
      foreach(_suffix "" ${_configs})
        if(_suffix)
          string(TOUPPER "_${_suffix}" _suffix)
        endif()
        list(APPEND _properties IMPORTED_LINK_INTERFACE_LIBRARIES${_suffix}
             IMPORTED_LINK_DEPENDENT_LIBRARIES${_suffix})
      endforeach()
    endif()
    set(_links "")
    foreach(_property IN LISTS _properties)
      get_target_property(_values ${_item} ${_property})
      if(_values)
        list(APPEND _links ${_values})
      endif()
    endforeach()
    string(MAKE_C_IDENTIFIER "${_item}" _from)
    foreach(_link IN LISTS _links)
      # Every name inside a generator expression, whatever its condition.
      if(_link MATCHES "\\$<")
        string(REGEX MATCHALL "[A-Za-z0-9_.+/-]+(::[A-Za-z0-9_.+-]+)*" _names "${_link}")
      else()
        set(_names "${_link}")
      endif()
      foreach(_name IN LISTS _names)
        _ts_link_target(_name "${_name}")
        if(_name IN_LIST _seen)
          continue()
        endif()
        set(_hit "")
        if(_name IN_LIST _forbidden)
          set(_hit ${_name})
        elseif(NOT TARGET ${_name})
          # A library given by its file or as -l<name>.
          get_filename_component(_file "${_name}" NAME)
          string(REGEX REPLACE "^-l" "lib" _file "${_file}")
          foreach(_entry IN LISTS _files)
            string(REPLACE "=" ";" _entry "${_entry}")
            list(GET _entry 0 _stem)
            if(_file STREQUAL _stem OR _file STREQUAL "lib${_stem}"
               OR _file MATCHES "^lib${_stem}\\.(so|a)(\\.|$)")
              list(GET _entry 1 _hit)
            endif()
          endforeach()
        endif()
        if(_hit)
          set(_route "${_item}")
          set(_step ${_from})
          while(DEFINED _via_${_step})
            set(_route "${_via_${_step}} -> ${_route}")
            string(MAKE_C_IDENTIFIER "${_via_${_step}}" _step)
          endwhile()
          message(FATAL_ERROR "${target} must not link ${_hit}; it comes through ${_item} "
                              "(${_route} -> ${_link})")
        endif()
        if(TARGET ${_name})
          string(MAKE_C_IDENTIFIER "${_name}" _to)
          if(NOT DEFINED _via_${_to})
            set(_via_${_to} "${_item}")
          endif()
          list(APPEND _pending ${_name})
        endif()
      endforeach()
    endforeach()
  endwhile()
endfunction()

# _ts_link_target(VAR NAME): NAME as the walk follows it: an alias as the
# target it stands for; a Qt target that only a subfolder found is looked up
# here too, so that the walk can follow it.
function(_ts_link_target var name)
  if(NOT TARGET ${name} AND name MATCHES "^Qt5?::([A-Za-z0-9]+)$")
    string(REGEX REPLACE "Private$" "" _module "${CMAKE_MATCH_1}")
    find_package(Qt5 QUIET COMPONENTS ${_module})
  endif()
  if(TARGET ${name})
    get_target_property(_aliased ${name} ALIASED_TARGET)
    if(_aliased)
      set(name ${_aliased})
    endif()
  endif()
  set(${var} "${name}" PARENT_SCOPE)
endfunction()

# _ts_link_file_names(VAR TARGET): the names that TARGET's library file goes
# by on a link line (libQt5Widgets.so.5 gives Qt5Widgets).
function(_ts_link_file_names var target)
  set(_names "")
  get_target_property(_configs ${target} IMPORTED_CONFIGURATIONS)
  foreach(_suffix "" ${_configs})
    if(_suffix)
      string(TOUPPER "_${_suffix}" _suffix)
    endif()
    foreach(_property IMPORTED_LOCATION${_suffix} IMPORTED_SONAME${_suffix})
      get_target_property(_file ${target} ${_property})
      if(_file)
        get_filename_component(_file "${_file}" NAME)
        if(_file MATCHES "^lib([^.]+)\\.")
          list(APPEND _names ${CMAKE_MATCH_1})
        endif()
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES _names)
  set(${var} "${_names}" PARENT_SCOPE)
endfunction()
