# Calls into host callbacks, on the public interface and liborelith.so (so that the same program
# runs against another build of the library).
if(TARGET orelith)
    add_executable(bench_callbacks ${CMAKE_CURRENT_LIST_DIR}/bench_callbacks.cpp)
    target_link_libraries(bench_callbacks PRIVATE orelith dravia obrion benchmark::benchmark)
endif()
