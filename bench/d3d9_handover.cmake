# What handing the OpenGL device's context between threads costs a call.
if(TARGET orelith_d3d9)
    pkg_check_modules(BENCH_EGL REQUIRED IMPORTED_TARGET egl)
    add_executable(bench_d3d9_handover ${CMAKE_CURRENT_LIST_DIR}/bench_d3d9_handover.cpp)
    target_link_libraries(bench_d3d9_handover PRIVATE orelith_d3d9 PkgConfig::BENCH_EGL benchmark::benchmark)
endif()
