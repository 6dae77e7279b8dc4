# The effect chain and the WAV processors on a 10-minute 48 kHz stereo WAV, beside sox doing the
# same kind of work on the same file (sox is run as a program; missing sox skips those cases).
if(TARGET ferrovel_core)
    add_executable(bench_effects ${CMAKE_CURRENT_LIST_DIR}/bench_effects.cpp)
    target_link_libraries(bench_effects PRIVATE ferrovel_core benchmark::benchmark)
    target_compile_definitions(bench_effects PRIVATE
        FV_BENCH_RESOURCES="${PROJECT_BINARY_DIR}/ferrovel/resources")
    add_dependencies(bench_effects ferrovel_data)
endif()
