# A lossless quarter turn of a 12-megapixel JPEG against decode, turn and
# encode, in the same run.
add_executable(jpeg_turn ${CMAKE_CURRENT_LIST_DIR}/jpeg_turn.cpp)
target_link_libraries(jpeg_turn PRIVATE npl_imaging_formats npl_imaging_transforms npl_imaging_core)
