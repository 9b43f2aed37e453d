# Showing files in the desktop's file manager, against a stand-in file manager on the test's
# session bus, and the fallback to opening the folder.
veskora_add_test(tst_filemanager SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_filemanager.cpp
                 ${CMAKE_SOURCE_DIR}/tests/common/UrlCatcher.h
                 ${CMAKE_SOURCE_DIR}/tests/common/FakeFileManager.h
                 LIBS veskora_platform)
target_include_directories(tst_filemanager PRIVATE ${CMAKE_SOURCE_DIR}/tests)
