# Image exchange: packed DIBs and BMP data, the format registry (plain C++),
# and the Qt bridge with the image view (widgets, offscreen).
npl_add_gtest(imaging_exchange_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/exchange_bmp_dib_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/exchange_registry_test.cpp
  LIBS npl_imaging_formats npl_imaging_core)
target_include_directories(imaging_exchange_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR})

if(TARGET npl_imaging_qt)
  npl_add_gtest(imaging_qt_tests QT
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/qt_draw_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/qt_image_scroll_box_test.cpp
    LIBS npl_imaging_qt Qt6::Test)
  target_include_directories(imaging_qt_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_SOURCE_DIR}/tests)
endif()
