npl_add_fuzzer(jpeg_reader
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/jpeg_reader.cpp
  LIBS npl_imaging_formats npl_imaging_core
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/corpus/jpeg_reader ${NPL_TESTDATA_DIR}/jpeg ${NPL_TESTDATA_DIR}/photos)
