# Thumbnails through the window.
# No `tsan` label, although its workers run threads: once a worker has started a thumbnailer
# program (a QProcess, forked from that worker), the sanitizer no longer orders that worker's
# later reads before anything the worker hands over at its end, not even through a plain
# std::atomic release and acquire; the same workers with no thumbnailer run (tst_thumbqueue, the
# other windows) report nothing.
veskora_add_test(tst_thumbwindow SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_thumbwindow.cpp LIBS veskora_explorer)
target_include_directories(tst_thumbwindow PRIVATE ${CMAKE_SOURCE_DIR}/tests)
veskora_add_test(tst_thumbnailcells SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_thumbnailcells.cpp LIBS veskora_explorer)
