# Digests, duplicates, copy and trash through the window on awkward files: FIFOs and device
# nodes, an unwritable destination, no usable trash, a file past 4 GiB.
veskora_add_test(tst_opsbadinput SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_opsbadinput.cpp
                 LIBS veskora_explorer)
target_include_directories(tst_opsbadinput PRIVATE ${CMAKE_SOURCE_DIR}/tests)
