# The map's parameter window. It stands on the frame and the search dialogs,
# above the run, so it is a target of its own: the command line and the
# benchmarks use the run without any window.
add_library(velna_shipping_map_window STATIC
    ${CMAKE_CURRENT_LIST_DIR}/U_RMapeamentoExpedicaoQuatosV6.h
    ${CMAKE_CURRENT_LIST_DIR}/U_RMapeamentoExpedicaoQuatosV6.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RunProgressDialog.h
    ${CMAKE_CURRENT_LIST_DIR}/RunProgressDialog.cpp
)
target_include_directories(velna_shipping_map_window PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(velna_shipping_map_window PUBLIC velna_shipping_map velna_frame velna_preview velna_lookup)
