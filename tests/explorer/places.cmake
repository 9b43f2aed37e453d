# "Open Containing Folder" and "Copy Path" through the window, with a stand-in file manager on
# the test's session bus; the list header's column menu.
veskora_add_test(tst_places SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_places.cpp
                 ${CMAKE_SOURCE_DIR}/tests/common/FakeFileManager.h
                 ${CMAKE_SOURCE_DIR}/tests/common/UrlCatcher.h
                 LIBS veskora_explorer)
target_include_directories(tst_places PRIVATE ${CMAKE_SOURCE_DIR}/tests)
