# imgprobe (always built) and the imaging benchmarks (with Google Benchmark).
add_executable(imgprobe ${CMAKE_CURRENT_LIST_DIR}/imgprobe.cpp)
target_link_libraries(imgprobe PRIVATE npl_imaging_formats npl_imaging_core)

if(benchmark_FOUND)
  add_executable(imaging_bench ${CMAKE_CURRENT_LIST_DIR}/imaging_bench.cpp)
  target_link_libraries(imaging_bench PRIVATE npl_imaging_transforms npl_imaging_formats npl_imaging_core
    JPEG::JPEG benchmark::benchmark)
  target_compile_definitions(imaging_bench PRIVATE NPL_TESTDATA_DIR="${NPL_TESTDATA_DIR}")
endif()
