# When a picture was taken, as far as its file name and its metadata texts tell.
veskora_add_test(tst_takendate SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_takendate.cpp
                 LIBS veskora_core)
target_include_directories(tst_takendate PRIVATE ${CMAKE_SOURCE_DIR}/tests)
