# The shipping map's statements and their preparation, on small plants built
# for each case and on the demo plant, on SQLite and PostgreSQL.
velna_add_test(shipping_map_statements_tests
    ${CMAKE_CURRENT_LIST_DIR}/ShippingFixture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ShippingFixture.h
    ${CMAKE_CURRENT_LIST_DIR}/ShippingQueryTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ConformanceTest.cpp
)
target_link_libraries(shipping_map_statements_tests PRIVATE velna_shipping_map velna_hostdb)
