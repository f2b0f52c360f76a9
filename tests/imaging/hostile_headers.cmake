# Hostile headers of every reader: time and memory of each read measured in
# a child process; names that are no regular files; large valid photos.
npl_add_gtest(imaging_hostile_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/hostile_headers_test.cpp
  LIBS npl_imaging_formats npl_imaging_core ZLIB::ZLIB)
