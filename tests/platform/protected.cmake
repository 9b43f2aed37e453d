# Package files and the paths that lead to them, on generated databases and the system's own.
veskora_add_test(tst_protectedfiles SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_protectedfiles.cpp
  LIBS veskora_platform LABELS tsan)
target_include_directories(tst_protectedfiles PRIVATE ${CMAKE_SOURCE_DIR}/tests)
