# The clipboard renderings, checked against the list's own cell texts.
veskora_add_test(tst_clipboardformats SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_clipboardformats.cpp
                 LIBS veskora_explorer LABELS tsan)
target_include_directories(tst_clipboardformats PRIVATE ${CMAKE_SOURCE_DIR}/tests)
