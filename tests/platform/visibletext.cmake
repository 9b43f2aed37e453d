# How names with invisible, line-breaking or reordering characters are shown.
veskora_add_test(tst_visibletext SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_visibletext.cpp
  LIBS veskora_platform)
