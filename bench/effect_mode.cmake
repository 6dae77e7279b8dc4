# The effect mode on a 10-minute 1080p recording: the audition's start and the effect save against
# its steps run alone. Opens a window and starts the progress program: run under a display
# (xvfb-run -a). The message files and the effect resources lie beside it, as beside the program.
if(TARGET ferrovel_core AND TARGET Progress)
    add_executable(bench_effect_mode ${CMAKE_CURRENT_LIST_DIR}/bench_effect_mode.cpp)
    target_include_directories(bench_effect_mode PRIVATE ${CMAKE_SOURCE_DIR}/ferrovel/tests)
    target_link_libraries(bench_effect_mode PRIVATE ferrovel_core benchmark::benchmark)
    target_compile_definitions(bench_effect_mode PRIVATE FV_BENCH_PROGRESS_PROGRAM="$<TARGET_FILE:Progress>")
    add_dependencies(bench_effect_mode ferrovel_data Progress)
    add_custom_command(TARGET bench_effect_mode POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E create_symlink ${PROJECT_BINARY_DIR}/ferrovel/resources
                $<TARGET_FILE_DIR:bench_effect_mode>/resources
        COMMAND ${CMAKE_COMMAND} -E create_symlink ${PROJECT_BINARY_DIR}/ferrovel/Localize
                $<TARGET_FILE_DIR:bench_effect_mode>/Localize)
endif()
