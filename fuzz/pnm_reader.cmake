npl_add_fuzzer(pnm_reader
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/pnm_reader.cpp
  LIBS npl_imaging_formats npl_imaging_core
  SEEDS ${NPL_TESTDATA_DIR}/pnm)
