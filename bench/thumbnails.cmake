# The thumbnail cache worker: a cold pass over 1080p movies beside ffmpegthumbnailer on the same
# files, and a warm pass over 2,000 media files with the runtime calls counted. Opens a window:
# run under a display (xvfb-run -a).
if(FERROVEL)
    add_executable(bench_thumbnail_cache ${CMAKE_CURRENT_LIST_DIR}/bench_thumbnail_cache.cpp)
    target_include_directories(bench_thumbnail_cache PRIVATE ${CMAKE_SOURCE_DIR}/ferrovel/tests)
    target_link_libraries(bench_thumbnail_cache PRIVATE ferrovel_core benchmark::benchmark)
endif()
