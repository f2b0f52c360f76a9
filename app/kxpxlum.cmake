# The program's windows (npl_app_ui, so tests can build them) and the
# executable kxpxlum.
file(GLOB npl_app_ui_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
list(REMOVE_ITEM npl_app_ui_sources ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
add_library(npl_app_ui STATIC ${npl_app_ui_sources})
target_include_directories(npl_app_ui PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(npl_app_ui PUBLIC npl_app_core npl_shell npl_launch npl_components Qt6::Widgets)
if(TARGET npl_imaging_qt AND EXISTS ${CMAKE_SOURCE_DIR}/imaging/qt/image_scroll_box.h)
  target_link_libraries(npl_app_ui PUBLIC npl_imaging_qt)
  target_compile_definitions(npl_app_ui PUBLIC NPL_HAVE_IMAGE_SCROLL_BOX=1)
endif()

add_executable(kxpxlum ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
target_link_libraries(kxpxlum PRIVATE npl_app_ui)
