# Tests of the PCX, DCX and TGA format classes and their bitmap kit.
npl_add_gtest(imaging_pcx_tga_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/pcx_dcx_graphic_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/pcx_dcx_testdata_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tga_graphic_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tga_testdata_test.cpp
  LIBS npl_imaging_formats npl_imaging_core)
