# The flush of a layer tree: one changed layer against every layer changed, and the first commit.
if(TARGET orelith_core)
    add_executable(bench_flush ${CMAKE_CURRENT_LIST_DIR}/bench_flush.cpp)
    target_link_libraries(bench_flush PRIVATE orelith_core benchmark::benchmark)
endif()
