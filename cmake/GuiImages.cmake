# The pictures of the desktop program (the about box's picture, the
# application and window icons, the busy indicator's frames), rendered at
# build time from the SVG files in tools/gui-images by tools/make-gui-images
# into the generated resources; ts_copy_resources puts them beside each
# program. Without rsvg-convert or ImageMagick the target makes nothing and
# the windows show no pictures.
find_program(TS_RSVG_CONVERT rsvg-convert)
find_program(TS_IMAGEMAGICK_CONVERT convert)
set(_gui_out ${CMAKE_BINARY_DIR}/generated-resources)
set(_gui_images ${_gui_out}/English.lproj/about.png ${_gui_out}/Tessarin.png
                ${_gui_out}/TessarinSmall.png ${_gui_out}/busy_icons.png)
if(TS_RSVG_CONVERT AND TS_IMAGEMAGICK_CONVERT)
  file(GLOB _gui_svgs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/gui-images/*.svg)
  add_custom_command(
    OUTPUT ${_gui_images}
    COMMAND ${CMAKE_COMMAND} -E env RSVG=${TS_RSVG_CONVERT} CONVERT=${TS_IMAGEMAGICK_CONVERT}
            sh ${PROJECT_SOURCE_DIR}/tools/make-gui-images ${_gui_out}
            ${PROJECT_SOURCE_DIR}/tools/gui-images
    DEPENDS ${PROJECT_SOURCE_DIR}/tools/make-gui-images ${_gui_svgs}
    COMMENT "GUI pictures from tools/gui-images")
  add_custom_target(ts_gui_images DEPENDS ${_gui_images})
else()
  message(WARNING "rsvg-convert or ImageMagick's convert is missing: the GUI pictures are not made")
  add_custom_target(ts_gui_images)
endif()

# The ".png" names of the icons in resources/ (menus, the soft proof's answer
# buttons and the inspector's resource images load PNG files): each SVG is
# drawn by rsvg-convert into the generated resources, 18 x 18, the two answer
# icons 64 x 64. Written beside and renamed, so a failed run leaves none.
if(TS_RSVG_CONVERT)
  file(GLOB _icon_svgs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/resources/*.svg)
  set(_icon_pngs)
  foreach(_svg IN LISTS _icon_svgs)
    get_filename_component(_name ${_svg} NAME_WE)
    set(_size 18)
    if(_name STREQUAL "accept" OR _name STREQUAL "reject")
      set(_size 64)
    endif()
    set(_png ${_gui_out}/${_name}.png)
    add_custom_command(
      OUTPUT ${_png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${_gui_out}
      COMMAND ${TS_RSVG_CONVERT} --width ${_size} --height ${_size} --format png
              --output ${_png}.tmp ${_svg}
      COMMAND ${CMAKE_COMMAND} -E rename ${_png}.tmp ${_png}
      DEPENDS ${_svg}
      VERBATIM)
    list(APPEND _icon_pngs ${_png})
  endforeach()
  add_custom_target(ts_icon_images DEPENDS ${_icon_pngs})
  add_dependencies(ts_gui_images ts_icon_images)
endif()
