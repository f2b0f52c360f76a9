# Mailing the selected photos: the logic over paths, and the window's action.
npl_add_gtest(app_mail_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/mail_sending_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/batch_test_support.h
  LIBS npl_app_core)
npl_add_gtest(main_mail_test QT
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/mail_window_test.cpp
  LIBS npl_app_ui Qt6::Test)
