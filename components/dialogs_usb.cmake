# Open and save dialogs with places bar; USB device and volume notifications
# (mount table and the kernel's device event socket, no extra library).
target_sources(npl_components PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/file_dialogs.h ${CMAKE_CURRENT_LIST_DIR}/file_dialogs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/usb_notify.h ${CMAKE_CURRENT_LIST_DIR}/usb_notify.cpp)
