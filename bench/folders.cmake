# The folder tree's copy-and-move worker copying recordings into a folder beside `cp` copying the
# same files in the same run, and a move within one file system (a rename, checked).
if(FERROVEL)
    add_executable(bench_folder_copy ${CMAKE_CURRENT_LIST_DIR}/bench_folder_copy.cpp)
    target_link_libraries(bench_folder_copy PRIVATE ferrovel_core benchmark::benchmark)
    target_compile_definitions(bench_folder_copy PRIVATE
        BENCH_FIXTURE_DIR="${CMAKE_BINARY_DIR}/bench-fixtures/folder-copy")
endif()
