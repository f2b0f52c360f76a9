# The rename rule and the batch scale and rotate commands, without a window.
npl_add_gtest(app_batch_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/batch_rename_rule_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/batch_transform_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/batch_mends_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/batch_photo_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/batch_test_support.h
  LIBS npl_app_core)
