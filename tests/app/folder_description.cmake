# Folder descriptions: the file logic without a window, and the main window's
# label, editor and tree text.
npl_add_gtest(folder_description_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/folder_description_test.cpp
  LIBS npl_app_core)
npl_add_gtest(folder_description_window_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/folder_description_window_test.cpp
  LIBS npl_app_ui Qt6::Test)
