# The run of the map without a window, and the lookups behind the number
# filters: the window and the command line share them.
target_sources(velna_shipping_map PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/BackgroundRun.h
    ${CMAKE_CURRENT_LIST_DIR}/BackgroundRun.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FilterLookups.h
    ${CMAKE_CURRENT_LIST_DIR}/FilterLookups.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ShippingMapRun.h
    ${CMAKE_CURRENT_LIST_DIR}/ShippingMapRun.cpp
)
