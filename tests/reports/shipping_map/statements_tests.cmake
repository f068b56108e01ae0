# The shipping map's statements and their preparation, on small plants built
# for each case and on the demo plant, on SQLite and PostgreSQL.
velna_add_test(shipping_map_statements_tests
    ${CMAKE_CURRENT_LIST_DIR}/ShippingFixture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ShippingFixture.h
    ${CMAKE_CURRENT_LIST_DIR}/ShippingQueryTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ConformanceTest.cpp
)
target_link_libraries(shipping_map_statements_tests PRIVATE velna_shipping_map velna_hostdb_demo)

# Oracle's dialect of every statement, read by an Oracle SQL parser (Debian's
# python3-sqlglot) and held against the other dialects.
find_program(VELNA_DEBIAN_PYTHON3 NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
add_test(NAME oracle_dialect
    COMMAND ${VELNA_DEBIAN_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/oracle_dialect_test.py
            ${PROJECT_SOURCE_DIR})
