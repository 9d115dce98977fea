# cmake -DFILES=<binary>[;<binary>...] -DFORBIDDEN=<library>[;<library>...]
#       -P CheckLoadedLibraries.cmake
# Fails when a binary, or any shared library it loads in turn, needs one of
# the FORBIDDEN libraries (named as their files begin: libQt5Widgets). The
# loader's own list (ldd) is the whole closure, as the program gets it.
if(NOT FILES OR NOT FORBIDDEN)
  message(FATAL_ERROR "usage: cmake -DFILES=... -DFORBIDDEN=... -P ${CMAKE_CURRENT_LIST_FILE}")
endif()
set(_faults "")
foreach(_file IN LISTS FILES)
  if(NOT EXISTS "${_file}")
    message(FATAL_ERROR "${_file} does not exist")
  endif()
  execute_process(COMMAND ldd "${_file}" OUTPUT_VARIABLE _out ERROR_VARIABLE _err
                  RESULT_VARIABLE _result)
  if(NOT _result EQUAL 0 OR NOT _out MATCHES "libc\\.so")
    message(FATAL_ERROR "cannot list the libraries of ${_file}: ${_err}")
  endif()
  string(REPLACE "\n" ";" _lines "${_out}")
  get_filename_component(_name "${_file}" NAME)
  foreach(_line IN LISTS _lines)
    foreach(_library IN LISTS FORBIDDEN)
      if(_line MATCHES "^[ \t]*(${_library}\\.so[^ ]*)")
        list(APPEND _faults "${_name} loads ${CMAKE_MATCH_1}")
      endif()
    endforeach()
  endforeach()
endforeach()
if(_faults)
  list(JOIN _faults "\n" _faults)
  message(FATAL_ERROR "${_faults}")
endif()
message(STATUS "none of ${FORBIDDEN} is loaded by ${FILES}")
