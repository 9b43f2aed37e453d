# The tests hold the database locked through a connection of their own.
find_package(SQLite3 REQUIRED)
veskora_add_test(tst_digestcache SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_digestcache.cpp
  LIBS veskora_platform SQLite::SQLite3)
target_include_directories(tst_digestcache PRIVATE ${CMAKE_SOURCE_DIR}/tests)
