# Tests of the image library's core (image object, palettes, helpers, streams).
npl_add_gtest(imaging_core_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/core_dib_graphic_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/core_frames_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/core_palettes_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/core_helpers_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/core_stream_test.cpp
  LIBS npl_imaging_core)
