# Public calls with little to do (hit test, flush, value conversion), where the cost of reaching
# the work shows; on the public interface, so that it builds against another build of the library.
if(TARGET orelith)
    add_executable(bench_entry_calls ${CMAKE_CURRENT_LIST_DIR}/bench_entry_calls.cpp)
    target_link_libraries(bench_entry_calls PRIVATE orelith dravia obrion benchmark::benchmark)
endif()
