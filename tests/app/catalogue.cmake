# The photo catalogue store and its wiring into the main window.
npl_add_gtest(catalogue_store_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/catalogue_store_test.cpp
  LIBS npl_app_core)
npl_add_gtest(catalogue_window_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/catalogue_window_test.cpp
  LIBS npl_app_ui)
npl_add_gtest(catalogue_crash_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/catalogue_crash_test.cpp
  LIBS npl_app_core SQLite::SQLite3)
