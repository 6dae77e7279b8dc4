# The upload client streaming a 500 MB movie to a loopback server, beside the curl program sending
# the same file to the same server in the same run, with the client's peak memory growth.
if(TARGET ferrovel_core)
    add_executable(bench_upload ${CMAKE_CURRENT_LIST_DIR}/bench_upload.cpp)
    target_link_libraries(bench_upload PRIVATE ferrovel_core benchmark::benchmark)
endif()
