# Remembered settings: the file's values, bad files, and a window started as it was left.
veskora_add_test(tst_settings SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_settings.cpp
                 LIBS veskora_explorer)
target_include_directories(tst_settings PRIVATE ${CMAKE_SOURCE_DIR}/tests)
