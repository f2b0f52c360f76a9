npl_add_gtest(mf_edit_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/mf_edit_test.cpp
  LIBS npl_components
  QT)
