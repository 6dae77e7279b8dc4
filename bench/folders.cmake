# The folder tree's copy-and-move worker copying 2 GB of recordings into a folder beside `cp` copying
# the same files, each in a process of its own from the same cache state, and a move within one
# file system (a rename, checked). Fixtures in a temporary folder of their own.
if(FERROVEL)
    add_executable(bench_folder_copy ${CMAKE_CURRENT_LIST_DIR}/bench_folder_copy.cpp)
    target_link_libraries(bench_folder_copy PRIVATE ferrovel_core benchmark::benchmark)
endif()
