# Taken dates of camera-sized JPEGs against exiv2(1), and the memory a dated row costs:
# bench_taken [FOLDER] (makes its pictures in FOLDER, a temporary folder by default).
add_executable(bench_taken ${CMAKE_CURRENT_LIST_DIR}/bench_taken.cpp)
target_link_libraries(bench_taken PRIVATE veskora_core PkgConfig::EXIV2 veskora_warnings)
