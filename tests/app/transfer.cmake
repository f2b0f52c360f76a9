# Copying and moving files into a folder, and the catalogue records that follow.
npl_add_gtest(app_file_transfer_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/file_transfer_test.cpp
  LIBS npl_app_core)
# Drops, pastes and renames in the main window, the catalogue panel, the tile
# details and the catalogue editor.
npl_add_gtest(catalogue_follow_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/catalogue_follow_test.cpp
  LIBS npl_app_ui Qt6::Test)
