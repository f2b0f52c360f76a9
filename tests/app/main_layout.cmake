# View styles, layouts, panel toggles and the settings panel of the main window,
# with the page arrangements by width.
npl_add_gtest(main_layout_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/main_layout_test.cpp
  LIBS npl_app_ui Qt6::Test)
