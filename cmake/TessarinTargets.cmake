# Helpers that keep every subsystem's CMake file short: a library is every
# .cpp under its folder, a test binary is every .cpp under its test folder.

# ts_library(NAME DIR [LIBS ...]) - static library of all sources under DIR.
function(ts_library name dir)
  cmake_parse_arguments(TS "" "" "LIBS;INCLUDES" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  add_library(${name} STATIC ${srcs})
  target_link_libraries(${name} PUBLIC ${TS_LIBS})
  if(TS_INCLUDES)
    target_include_directories(${name} PUBLIC ${TS_INCLUDES})
  endif()
endfunction()

# ts_test(NAME DIR [LIBS ...]) - one GoogleTest binary of all sources under
# DIR, registered with CTest test by test.
function(ts_test name dir)
  cmake_parse_arguments(TS "" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${TS_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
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
    if(TARGET folmarin_font_resources)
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
  endif()
  add_dependencies(${target} ${step})
endfunction()
