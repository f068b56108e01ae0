velna_add_gui_test(shipping_map_layout_tests
    ${CMAKE_CURRENT_LIST_DIR}/ShippingData.h
    ${CMAKE_CURRENT_LIST_DIR}/LayoutTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ArrangementTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BandEventsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ShippingMapPagesTest.cpp
)
target_link_libraries(shipping_map_layout_tests PRIVATE velna_shipping_map)
