# Tests of the shared component library's base: settings file, helpers,
# message and input dialogs, project information, about and error boxes.
npl_add_gtest(components_ini_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ini_file_test.cpp ${CMAKE_CURRENT_LIST_DIR}/kl_utils_test.cpp
  LIBS npl_components)
npl_add_gtest(components_dialog_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/message_dialog_test.cpp ${CMAKE_CURRENT_LIST_DIR}/about_box_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/dialog_driver.h
  LIBS npl_components Qt6::Test)
