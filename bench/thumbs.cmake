# Thumbnails by one and by four workers against convert(1), and through the real window with
# its memory: bench_thumbs FOLDER [RUNS] (make the pictures with make_photos.sh).
add_executable(bench_thumbs ${CMAKE_CURRENT_LIST_DIR}/bench_thumbs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ThumbViewRun.cpp)
target_link_libraries(bench_thumbs PRIVATE veskora_explorer veskora_warnings)
