# Thumbnail sources: the cache, Qt's decoders and thumbnailer programs, on generated files.
veskora_add_test(tst_shellobjhelper SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_shellobjhelper.cpp
  LIBS veskora_platform LABELS tsan)
target_include_directories(tst_shellobjhelper PRIVATE ${CMAKE_SOURCE_DIR}/tests)
