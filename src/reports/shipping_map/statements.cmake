# The statements of the shipping map (one .sql file per dialect, embedded) and
# their preparation for a run.
target_sources(velna_shipping_map PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/ShippingMapStatements.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ShippingMapStatements.h
)
file(GLOB_RECURSE shipping_map_sql RELATIVE ${CMAKE_CURRENT_LIST_DIR} CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_LIST_DIR}/sql/*.sql)
qt_add_resources(velna_shipping_map "shipping_map_statements" PREFIX "/shipping_map"
    BASE ${CMAKE_CURRENT_LIST_DIR} FILES ${shipping_map_sql})
