# Shell controls: file list, folder tree, thumbnails and their caches.
npl_add_gtest(shell_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/shell_file_list_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/shell_thumbnail_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/shell_folder_tree_test.cpp
  LIBS npl_shell Qt6::Test JPEG::JPEG ZLIB::ZLIB
  QT)
