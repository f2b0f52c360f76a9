npl_add_gtest(mf_num_date_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/mf_num_date_test.cpp
  LIBS npl_components Qt6::Test
  QT)
