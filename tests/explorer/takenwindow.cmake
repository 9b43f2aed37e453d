# The Taken column filled in the background after a listing, with pictures the test writes.
veskora_add_test(tst_takenwindow SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_takenwindow.cpp
                 LIBS veskora_explorer PkgConfig::EXIV2 LABELS tsan)
target_include_directories(tst_takenwindow PRIVATE ${CMAKE_SOURCE_DIR}/tests)
