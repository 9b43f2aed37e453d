# Requests to end the program by signal.
veskora_add_test(tst_endrequest SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_endrequest.cpp
                 LIBS veskora_platform)
