# Whole journeys through the real window on real files.
veskora_add_test(tst_journeys SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_journeys.cpp
                 ${CMAKE_SOURCE_DIR}/tests/common/WindowTasks.h LIBS veskora_explorer)
target_include_directories(tst_journeys PRIVATE ${CMAKE_SOURCE_DIR}/tests)
