# Rows dragged out of the file list, over real temporary files.
veskora_add_test(tst_dragout SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_dragout.cpp
                 LIBS veskora_explorer)
target_include_directories(tst_dragout PRIVATE ${CMAKE_SOURCE_DIR}/tests)
