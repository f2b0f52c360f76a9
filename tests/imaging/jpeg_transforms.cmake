# Tests of the JPEG format class, its codec layer and the image transforms.
npl_add_gtest(imaging_jpeg_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/jpeg_graphic_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/jpeg_testdata_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/jpeg_metadata_test.cpp
  LIBS npl_imaging_formats npl_imaging_transforms npl_imaging_core JPEG::JPEG)
# imgprobe lives with the benchmarks; its comparison test skips without it.
target_compile_definitions(imaging_jpeg_tests PRIVATE
  NPL_IMGPROBE="${CMAKE_BINARY_DIR}/bench/imgprobe")
if(NPL_BUILD_BENCH AND EXISTS ${CMAKE_SOURCE_DIR}/bench/imaging.cmake)
  add_dependencies(imaging_jpeg_tests imgprobe)
endif()

npl_add_gtest(imaging_transforms_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/transforms_kernels_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/transforms_test.cpp
  LIBS npl_imaging_transforms npl_imaging_core)
