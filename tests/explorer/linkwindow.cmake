# "Link Files" through the window, on real temporary files.
veskora_add_test(tst_linkwindow SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_linkwindow.cpp
                 LIBS veskora_explorer LABELS tsan)
target_include_directories(tst_linkwindow PRIVATE ${CMAKE_SOURCE_DIR}/tests)
