npl_add_fuzzer(exif_tags
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/exif_tags.cpp
  LIBS npl_imaging_formats npl_imaging_core
  SEEDS ${NPL_TESTDATA_DIR}/jpeg ${NPL_TESTDATA_DIR}/photos ${NPL_TESTDATA_DIR}/tiff)
