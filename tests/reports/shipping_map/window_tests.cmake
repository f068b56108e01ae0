# The parameter window on a small demo plant, on SQLite and PostgreSQL.
velna_add_widget_test(shipping_map_window_tests ${CMAKE_CURRENT_LIST_DIR}/WindowTest.cpp
                      ${CMAKE_CURRENT_LIST_DIR}/RunProgressTest.cpp)
target_link_libraries(shipping_map_window_tests PRIVATE velna_shipping_map_window velna_hostdb_demo
                      Qt6::Test)

# Imprime on queues of the private CUPS scheduler the test command starts.
velna_add_widget_test(shipping_map_window_print_tests
                      ${CMAKE_CURRENT_LIST_DIR}/WindowPrintTest.cpp)
target_link_libraries(shipping_map_window_print_tests PRIVATE velna_shipping_map_window
                      velna_hostdb_demo Qt6::Test)

# The window driven from the keyboard: typed dates, F3, Tab, where it opens.
velna_add_widget_test(shipping_map_window_keys_tests ${CMAKE_CURRENT_LIST_DIR}/WindowKeysTest.cpp)
target_link_libraries(shipping_map_window_keys_tests PRIVATE velna_shipping_map_window
                      velna_hostdb_demo Qt6::Test)

# The picture of the window in docs/, from a real window (see the program's head).
add_executable(window_screenshot ${CMAKE_CURRENT_LIST_DIR}/WindowScreenshot.cpp)
target_link_libraries(window_screenshot PRIVATE velna_shipping_map_window velna_hostdb_demo Qt6::Test)

# The picture of the run's progress dialog in docs/ (see the program's head).
add_executable(progress_screenshot ${CMAKE_CURRENT_LIST_DIR}/ProgressScreenshot.cpp)
target_link_libraries(progress_screenshot PRIVATE velna_shipping_map_window Qt6::Test)
