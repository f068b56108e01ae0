# The run without a window, on a small demo plant, on SQLite and PostgreSQL.
add_executable(shipping_map_run_tests
    ${CMAKE_CURRENT_LIST_DIR}/main.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RunTest.cpp
)
target_link_libraries(shipping_map_run_tests PRIVATE velna_testsupport velna_shipping_map velna_hostdb GTest::gtest)
gtest_discover_tests(shipping_map_run_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
