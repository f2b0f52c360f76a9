# The viewer and slide show: its logic without a window, and the window.
npl_add_gtest(viewer_logic_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/viewer_logic_test.cpp
  LIBS npl_app_core)
npl_add_gtest(viewer_window_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/viewer_window_test.cpp
  LIBS npl_app_ui Qt6::Test)
