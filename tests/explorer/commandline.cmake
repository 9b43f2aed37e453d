# The command line: parsed directly, through the real executable, and the listing at start.
veskora_add_test(tst_commandline SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_commandline.cpp
                 LIBS veskora_explorer)
target_include_directories(tst_commandline PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_compile_definitions(tst_commandline PRIVATE VESKORA_EXECUTABLE="$<TARGET_FILE:veskora>")
add_dependencies(tst_commandline veskora)
