# The window driven from the keyboard.
veskora_add_test(tst_keyboard SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_keyboard.cpp
                 LIBS veskora_explorer)
target_include_directories(tst_keyboard PRIVATE ${CMAKE_SOURCE_DIR}/tests)
