# Fitting into small spaces: the arithmetic directly, and the window on a 640 x 480 screen.
veskora_add_test(tst_windowfit SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_windowfit.cpp
                 LIBS veskora_explorer)
veskora_add_test(tst_smallscreen SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_smallscreen.cpp
                 LIBS veskora_explorer)
target_include_directories(tst_smallscreen PRIVATE ${CMAKE_SOURCE_DIR}/tests)
# The offscreen platform takes its screen from this file (the program sets it up itself too).
target_compile_definitions(tst_smallscreen
                           PRIVATE SMALL_SCREEN_CONFIG="${CMAKE_CURRENT_LIST_DIR}/smallscreen.json")
