# The per-frame update of a tree where one layer moves, among 1,000 and 10,000 unchanged layers.
if(TARGET orelith)
    add_executable(bench_update ${CMAKE_CURRENT_LIST_DIR}/bench_update.cpp)
    target_link_libraries(bench_update PRIVATE orelith dravia benchmark::benchmark)
endif()
