# What the program costs once a movie has played to its end in the main window's edit mode: the
# wake-ups per second and the share of a core of each thread, the pointer and the window at rest.
# Opens a window: run under a display (xvfb-run -a).
if(FERROVEL)
    add_executable(bench_idle_after_playback ${CMAKE_CURRENT_LIST_DIR}/bench_idle_after_playback.cpp)
    target_include_directories(bench_idle_after_playback PRIVATE ${CMAKE_SOURCE_DIR}/ferrovel/tests)
    target_link_libraries(bench_idle_after_playback PRIVATE ferrovel_core benchmark::benchmark)
    add_dependencies(bench_idle_after_playback ferrovel_data)
    add_custom_command(TARGET bench_idle_after_playback POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E create_symlink ${PROJECT_BINARY_DIR}/ferrovel/resources
                $<TARGET_FILE_DIR:bench_idle_after_playback>/resources
        COMMAND ${CMAKE_COMMAND} -E create_symlink ${PROJECT_BINARY_DIR}/ferrovel/Localize
                $<TARGET_FILE_DIR:bench_idle_after_playback>/Localize)
endif()
