# Tile details from held catalogue records against a catalogue opened per
# tile, and the repaint of a thumbnail view with details; prints ratios.
add_executable(catalogue_details_bench ${CMAKE_CURRENT_LIST_DIR}/catalogue_details_bench.cpp)
target_link_libraries(catalogue_details_bench PRIVATE npl_app_core npl_shell Qt6::Widgets)
