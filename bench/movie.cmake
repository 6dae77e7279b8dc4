# The movie layer: picture decoding and conversion beside FFmpeg decoding alone, the time from
# loading a movie to its first picture, and the memory one open movie holds.
if(FERROVEL)
    add_executable(bench_movie ${CMAKE_CURRENT_LIST_DIR}/bench_movie.cpp)
    target_include_directories(bench_movie PRIVATE ${CMAKE_SOURCE_DIR}/ferrovel/tests)
    target_link_libraries(bench_movie PRIVATE ferrovel_core benchmark::benchmark)
endif()

# Range export by stream copy beside FFmpeg's own stream copy of the same range.
if(FERROVEL)
    add_executable(bench_movie_export ${CMAKE_CURRENT_LIST_DIR}/bench_movie_export.cpp)
    target_include_directories(bench_movie_export PRIVATE ${CMAKE_SOURCE_DIR}/ferrovel/tests)
    target_link_libraries(bench_movie_export PRIVATE ferrovel_core benchmark::benchmark)
endif()
