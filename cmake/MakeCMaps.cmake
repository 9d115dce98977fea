# Run with cmake -P: flattens the predefined CMaps of Debian's poppler-data
# (one folder per character collection, plus Identity-H/V at the top) into
# one folder "CMap" of the program's resources, each file under its CMap
# name, so that a usecmap inside one resolves in the same folder.
#   -DCMAP_DIR=<poppler-data cMap folder>  -DOUT_DIR=<Resources folder>
if(NOT EXISTS ${CMAP_DIR}/Identity-H)
  message(FATAL_ERROR "${CMAP_DIR}/Identity-H is missing (package poppler-data)")
endif()
file(MAKE_DIRECTORY ${OUT_DIR}/CMap)
file(GLOB _top LIST_DIRECTORIES false ${CMAP_DIR}/*)
file(GLOB _nested LIST_DIRECTORIES false ${CMAP_DIR}/*/*)
foreach(f IN LISTS _top _nested)
  if(NOT IS_DIRECTORY ${f})
    get_filename_component(name ${f} NAME)
    configure_file(${f} ${OUT_DIR}/CMap/${name} COPYONLY)
  endif()
endforeach()
