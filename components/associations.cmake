# File-type associations over our registry store, and the desktop's view of them.
target_sources(npl_components PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/registry_store.h ${CMAKE_CURRENT_LIST_DIR}/registry_store.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_associations.h ${CMAKE_CURRENT_LIST_DIR}/file_associations.cpp)
