# Thumbnails by one and by four workers against convert(1): bench_thumbs FOLDER [RUNS]
# (make the pictures with make_photos.sh).
add_executable(bench_thumbs ${CMAKE_CURRENT_LIST_DIR}/bench_thumbs.cpp)
target_link_libraries(bench_thumbs PRIVATE veskora_explorer veskora_warnings)
