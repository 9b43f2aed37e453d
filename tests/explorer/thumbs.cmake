# Thumbnails through the window.
veskora_add_test(tst_thumbwindow SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_thumbwindow.cpp LIBS veskora_explorer)
target_include_directories(tst_thumbwindow PRIVATE ${CMAKE_SOURCE_DIR}/tests)
veskora_add_test(tst_thumbnailcells SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_thumbnailcells.cpp LIBS veskora_explorer)
