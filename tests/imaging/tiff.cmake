# Tests of the TIFF format class, its stream binding and tag extension.
# libtiff itself writes some of the fixtures (tiles, JPEG).
npl_add_gtest(imaging_tiff_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tiff_graphic_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tiff_testdata_test.cpp
  LIBS npl_imaging_formats npl_imaging_transforms npl_imaging_core TIFF::TIFF)
