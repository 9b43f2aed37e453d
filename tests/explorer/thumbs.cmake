# The thumbnail queue and workers, and thumbnails through the window.
foreach(test IN ITEMS tst_thumbqueue tst_thumbwindow)
  veskora_add_test(${test} SOURCES ${CMAKE_CURRENT_LIST_DIR}/${test}.cpp LIBS veskora_explorer)
  target_include_directories(${test} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
endforeach()
