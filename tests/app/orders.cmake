# Print orders: the logic over folders, and the commands through the main window.
npl_add_gtest(app_orders_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/orders_core_test.cpp
  LIBS npl_app_core)
npl_add_gtest(main_orders_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/orders_window_test.cpp
  LIBS npl_app_ui Qt6::Test)
