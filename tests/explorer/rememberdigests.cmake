# Digests remembered between runs, through the window.
find_package(SQLite3 REQUIRED)
veskora_add_test(tst_rememberdigests SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_rememberdigests.cpp
                 LIBS veskora_explorer SQLite::SQLite3 LABELS tsan)
target_include_directories(tst_rememberdigests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
