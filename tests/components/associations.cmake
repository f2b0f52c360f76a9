npl_add_gtest(file_associations_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/file_associations_test.cpp
  LIBS npl_components
  QT)
