npl_add_fuzzer(tiff_reader
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tiff_reader.cpp
  LIBS npl_imaging_formats npl_imaging_core
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/corpus/tiff_reader ${NPL_TESTDATA_DIR}/tiff)
# Every seed must finish quickly; a hang shows as a timeout.
set_tests_properties(fuzz_replay.tiff_reader PROPERTIES TIMEOUT 120)
