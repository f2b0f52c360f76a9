# Catalogue database: photo table over SQLite, key order, read-only files,
# the hidden attribute.
npl_add_gtest(db_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/db_catalogue_table_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/db_catalogue_file_test.cpp
  LIBS npl_catalogue_db SQLite::SQLite3 Qt6::Core)
