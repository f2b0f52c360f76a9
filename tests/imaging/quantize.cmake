# Tests of the colour quantizer and the pixel-format conversion.
npl_add_gtest(imaging_quantize_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/quantize_quantizer_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/quantize_conversion_test.cpp
  LIBS npl_imaging_transforms npl_imaging_core)
