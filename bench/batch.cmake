# The batch scale and rotate command over files of the command line, beside
# its libjpeg-turbo floor.
if(TARGET npl_app_core)
  add_executable(batch_scale ${CMAKE_CURRENT_LIST_DIR}/batch_scale.cpp)
  target_link_libraries(batch_scale PRIVATE npl_app_core JPEG::JPEG)
endif()
