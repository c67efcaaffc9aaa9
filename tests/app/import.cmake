tarnvel_add_test(import_command_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/import_command_test.cc ${CMAKE_CURRENT_LIST_DIR}/file_mask_test.cc
  LIBS tarnvel_app tarnvel_test_support)
