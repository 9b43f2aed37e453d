# "Link Files" on real files: hard links, shared data on a loop-mounted XFS (root only), the
# checks that leave a copy alone, and a kill in the middle of the pass.
veskora_add_test(tst_linkfiles SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_linkfiles.cpp LIBS veskora_core)
target_include_directories(tst_linkfiles PRIVATE ${CMAKE_SOURCE_DIR}/tests)
