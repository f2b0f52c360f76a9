# The folder tree's node texts with descriptions, warm against uncached.
if(TARGET npl_app_core)
  add_executable(folder_description_bench ${CMAKE_CURRENT_LIST_DIR}/folder_description_bench.cpp)
  target_link_libraries(folder_description_bench PRIVATE npl_app_core)
endif()
