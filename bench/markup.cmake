# Loading a large markup document against libxml2's SAX push parse alone of the same bytes.
if(TARGET orelith_core)
    add_executable(bench_markup ${CMAKE_CURRENT_LIST_DIR}/bench_markup.cpp)
    target_link_libraries(bench_markup PRIVATE orelith_core benchmark::benchmark)
endif()
