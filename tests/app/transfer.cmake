# Copying and moving files into a folder, and the catalogue records that follow.
npl_add_gtest(app_file_transfer_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/file_transfer_test.cpp
  LIBS npl_app_core)
