# The dates pictures keep in their metadata, read from files the test writes with exiv2.
veskora_add_test(tst_picturemetadata SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_picturemetadata.cpp
  LIBS veskora_platform PkgConfig::EXIV2)
target_include_directories(tst_picturemetadata PRIVATE ${CMAKE_SOURCE_DIR}/tests)
