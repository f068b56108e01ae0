# The map's layout and legend, the arrangement of its columns and its band events.
target_sources(velna_shipping_map PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/ShippingMapLayout.h
    ${CMAKE_CURRENT_LIST_DIR}/ShippingMapColumns.h
    ${CMAKE_CURRENT_LIST_DIR}/ShippingMapLayout.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ColumnArrangement.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BandEvents.cpp
)
