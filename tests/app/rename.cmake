# The batch rename: the logic without a window, and through the main window.
npl_add_gtest(app_rename_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/rename_batch_test.cpp
  LIBS npl_app_core)
npl_add_gtest(app_rename_window_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/rename_window_test.cpp
  LIBS npl_app_ui Qt6::Test)
