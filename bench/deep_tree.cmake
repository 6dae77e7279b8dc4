# The first frame of a tree 10,000 and 100,000 levels deep, on a 1 MB thread and on a stack that
# holds the whole recursion.
if(TARGET orelith)
    add_executable(bench_deep_tree ${CMAKE_CURRENT_LIST_DIR}/bench_deep_tree.cpp)
    target_link_libraries(bench_deep_tree PRIVATE orelith dravia benchmark::benchmark)
endif()
