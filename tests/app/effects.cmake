# The sepia transform without a window, and the effects dialog.
npl_add_gtest(effects_sepia_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/effects_sepia_test.cpp
  LIBS npl_app_core)
npl_add_gtest(effects_dialog_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/effects_dialog_test.cpp
  LIBS npl_app_ui)
