# "Delete Files" and "Copy Files" through the window against a plain trash loop and cp + sync:
# bench_fileops FOLDER [delete|copy|all].
add_executable(bench_fileops ${CMAKE_CURRENT_LIST_DIR}/bench_fileops.cpp)
target_link_libraries(bench_fileops PRIVATE veskora_explorer veskora_warnings)
