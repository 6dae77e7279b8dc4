# The enlarged view playing a 1080p H.264 movie: frames presented against frames due, and the CPU
# time per second of playback. Opens a window: run under a display (xvfb-run -a).
if(FERROVEL)
    add_executable(bench_enlarge_playback ${CMAKE_CURRENT_LIST_DIR}/bench_enlarge_playback.cpp)
    target_include_directories(bench_enlarge_playback PRIVATE ${CMAKE_SOURCE_DIR}/ferrovel/tests)
    target_link_libraries(bench_enlarge_playback PRIVATE ferrovel_core benchmark::benchmark)
endif()
