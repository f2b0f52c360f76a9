# Program start, main window and settings store.
npl_add_gtest(main_services_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/main_services_test.cpp ${CMAKE_CURRENT_LIST_DIR}/main_settings_store_test.cpp
  LIBS npl_app_core)
npl_add_gtest(main_window_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/main_window_test.cpp ${CMAKE_CURRENT_LIST_DIR}/main_themes_test.cpp
  LIBS npl_app_ui)
# Folder navigation, message log, new items, bookmarks and tools: the logic.
npl_add_gtest(navigation_core_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/navigation_core_test.cpp
  LIBS npl_app_core)
# The same through the main window's controls and keys.
npl_add_gtest(navigation_window_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/navigation_window_test.cpp
  LIBS npl_app_ui Qt6::Test)
