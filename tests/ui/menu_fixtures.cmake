# The odd main_ui.xml files of the menu tests, written into the build tree by
# tests/data/ui/make_menus.py when the script changes; ui_tests finds them at
# TS_UI_MENU_FIXTURES.
set(_menu_fixtures ${CMAKE_CURRENT_BINARY_DIR}/data/ui/menus)
add_custom_command(OUTPUT ${_menu_fixtures}/manifest.txt
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${_menu_fixtures}
  COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/data/ui/make_menus.py ${_menu_fixtures}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/data/ui/make_menus.py
  COMMENT "Writing the main_ui.xml fixtures")
add_custom_target(ui_menu_fixtures DEPENDS ${_menu_fixtures}/manifest.txt)
add_dependencies(ui_tests ui_menu_fixtures)
target_compile_definitions(ui_tests PRIVATE TS_UI_MENU_FIXTURES="${_menu_fixtures}")
