# Send-to entries: programs and desktop entries started with the selected files.
npl_add_gtest(launch_send_to_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/launch_send_to_test.cpp
  LIBS npl_launch Qt6::Core
  QT)
