# Open and save dialogs with places bar; USB device and volume notifications.
npl_add_gtest(file_dialogs_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/file_dialogs_test.cpp ${CMAKE_CURRENT_LIST_DIR}/dialog_driver.h
  LIBS npl_components Qt6::Test)
npl_add_gtest(usb_notify_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/usb_notify_test.cpp
  LIBS npl_components Qt6::Test)
