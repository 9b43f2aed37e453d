# The window's commands: one action each, the same from every button, popup item and key.
veskora_add_test(tst_commands SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_commands.cpp
                 LIBS veskora_explorer)
target_include_directories(tst_commands PRIVATE ${CMAKE_SOURCE_DIR}/tests)
