# Which copy of each group stays under each keep rule, and which files have no copy.
veskora_add_test(tst_keeprules SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_keeprules.cpp LIBS veskora_core)
target_include_directories(tst_keeprules PRIVATE ${CMAKE_SOURCE_DIR}/tests)
