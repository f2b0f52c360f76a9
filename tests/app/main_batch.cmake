# The batch commands through the main window, the selection made with the
# mouse and keys, and the thumbnail decoder hook.
npl_add_gtest(main_batch_test QT
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/main_batch_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/main_selection_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/main_thumbnails_test.cpp
  LIBS npl_app_ui Qt6::Test)
