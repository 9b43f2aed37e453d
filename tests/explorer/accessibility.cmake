# What assistive technology reads of the window.
veskora_add_test(tst_accessibility SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_accessibility.cpp
                 LIBS veskora_explorer)
target_include_directories(tst_accessibility PRIVATE ${CMAKE_SOURCE_DIR}/tests)
