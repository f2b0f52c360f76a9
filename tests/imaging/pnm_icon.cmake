# Tests of the PBM/PGM/PPM and icon format classes.
npl_add_gtest(imaging_pnm_icon_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/pnm_graphic_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/pnm_testdata_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/icon_graphic_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/icon_testdata_test.cpp
  LIBS npl_imaging_formats npl_imaging_core PNG::PNG)
