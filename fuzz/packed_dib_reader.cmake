# Packed DIBs, BMP files and the DIBs inside icons.
npl_add_fuzzer(packed_dib_reader
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/packed_dib_reader.cpp
  LIBS npl_imaging_formats npl_imaging_core
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/corpus/packed_dib ${NPL_TESTDATA_DIR}/ico)
