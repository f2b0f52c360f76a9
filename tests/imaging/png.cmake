# Tests of the PNG format class (synthetic files and the public test images).
npl_add_gtest(imaging_png_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/png_graphic_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/png_testdata_test.cpp
  LIBS npl_imaging_formats npl_imaging_core ZLIB::ZLIB)
