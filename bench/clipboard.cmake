# "List to Clipboard" at a million selected rows through the window: the command's time, each
# format's rendering when asked for, and the process's resident memory: bench_clipboard [rows].
add_executable(bench_clipboard ${CMAKE_CURRENT_LIST_DIR}/bench_clipboard.cpp)
target_link_libraries(bench_clipboard PRIVATE veskora_explorer veskora_warnings)
