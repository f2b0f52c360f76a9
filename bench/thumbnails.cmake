# Lists and thumbnails a folder without a window; prints the timings.
add_executable(thumbnail_bench ${CMAKE_CURRENT_LIST_DIR}/thumbnail_bench.cpp)
target_link_libraries(thumbnail_bench PRIVATE npl_shell)
