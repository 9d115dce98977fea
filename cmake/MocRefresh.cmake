# moc's dependency file names only the files it saw: when a file of a globbed
# Qt library comes or goes, the target's moc stamp is removed so that moc
# looks at the folder again. `files` is the library's current file list.
function(ts_refresh_moc_on_new_files target)
  set(_files ${ARGN})
  set(_list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_files.txt)
  set(_old_files "")
  if(EXISTS ${_list_file})
    file(READ ${_list_file} _old_files)
  endif()
  if(NOT _old_files STREQUAL "${_files}")
    file(WRITE ${_list_file} "${_files}")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
  endif()
endfunction()
