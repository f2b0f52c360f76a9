# The options dialog: its logic without a window, and the dialog itself.
npl_add_gtest(options_logic_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/options_logic_test.cpp
  LIBS npl_app_core)
npl_add_gtest(options_window_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/options_window_test.cpp
  LIBS npl_app_ui Qt6::Test)
