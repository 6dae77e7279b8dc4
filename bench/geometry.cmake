# Integer regions (TN::Shape) beside pixman's regions on the same inputs.
if(TARGET orelith_core)
    pkg_check_modules(BENCH_PIXMAN REQUIRED IMPORTED_TARGET pixman-1)
    add_executable(bench_geometry ${CMAKE_CURRENT_LIST_DIR}/bench_geometry.cpp)
    target_link_libraries(bench_geometry PRIVATE orelith_core benchmark::benchmark PkgConfig::BENCH_PIXMAN)
endif()
