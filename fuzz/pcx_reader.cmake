npl_add_fuzzer(pcx_reader
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/pcx_reader.cpp
  LIBS npl_imaging_formats npl_imaging_core
  SEEDS ${NPL_TESTDATA_DIR}/pcx_dcx)
