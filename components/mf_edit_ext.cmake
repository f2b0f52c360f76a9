# The numeric edit with gauge and the date and time edit of MFEdit.
target_sources(npl_components PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/mf_num_edit.h ${CMAKE_CURRENT_LIST_DIR}/mf_num_edit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mf_date_time_edit.h ${CMAKE_CURRENT_LIST_DIR}/mf_date_time_edit.cpp)
