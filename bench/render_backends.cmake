# The Direct3D 9 back end on the OpenGL device beside the software back end, drawing the same tree.
if(TARGET orelith_core AND TARGET orelith_d3d9)
    add_executable(bench_render_backends ${CMAKE_CURRENT_LIST_DIR}/bench_render_backends.cpp)
    target_link_libraries(bench_render_backends PRIVATE orelith_core benchmark::benchmark)
endif()
