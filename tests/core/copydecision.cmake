# The three commands that pick files by their copies, decided over made-up rows.
veskora_add_test(tst_copydecision SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_copydecision.cpp
                 LIBS veskora_core)
target_include_directories(tst_copydecision PRIVATE ${CMAKE_SOURCE_DIR}/tests)
