# Whole folders that are copies of other listed folders, and which of them stays.
veskora_add_test(tst_dupefolders SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_dupefolders.cpp
  LIBS veskora_core)
target_include_directories(tst_dupefolders PRIVATE ${CMAKE_SOURCE_DIR}/tests)
