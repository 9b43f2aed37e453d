# Names that are not UTF-8 through Qt's text: folders chosen by their shown path, file URLs.
veskora_add_test(tst_rawnames SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_rawnames.cpp
                 ${CMAKE_SOURCE_DIR}/tests/common/UrlCatcher.h
  LIBS veskora_platform)
target_include_directories(tst_rawnames PRIVATE ${CMAKE_SOURCE_DIR}/tests)
