# "Select Unique", "Select Dupe Folders" and reference folders through the window, on real files.
veskora_add_test(tst_copycommands SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_copycommands.cpp
                 LIBS veskora_explorer)
target_include_directories(tst_copycommands PRIVATE ${CMAKE_SOURCE_DIR}/tests)
