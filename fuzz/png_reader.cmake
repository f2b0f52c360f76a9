npl_add_fuzzer(png_reader
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/png_reader.cpp
  LIBS npl_imaging_formats npl_imaging_core
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/corpus/png_reader ${NPL_TESTDATA_DIR}/png)
