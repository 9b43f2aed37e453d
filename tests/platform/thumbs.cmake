# Thumbnail sources: the cache, Qt's decoders and thumbnailer programs, on generated files.
veskora_add_test(tst_extractimage SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_extractimage.cpp
  LIBS veskora_platform LABELS tsan)
target_include_directories(tst_extractimage PRIVATE ${CMAKE_SOURCE_DIR}/tests)
