# The run without a window, on a small demo plant, on SQLite and PostgreSQL.
velna_add_gui_test(shipping_map_run_tests ${CMAKE_CURRENT_LIST_DIR}/RunTest.cpp)
target_link_libraries(shipping_map_run_tests PRIVATE velna_shipping_map velna_hostdb_demo)
