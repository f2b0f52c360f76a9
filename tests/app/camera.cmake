# The camera fetch without a window, and through the main window with its
# progress dialog and USB volume events.
npl_add_gtest(app_camera_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/camera_fetch_test.cpp
  LIBS npl_app_core)
npl_add_gtest(main_camera_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/camera_window_test.cpp
  LIBS npl_app_ui Qt6::Test)
