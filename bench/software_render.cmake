# The software renderer's shape drawing beside cairo image surfaces drawing the same composition.
if(TARGET orelith_core)
    pkg_check_modules(BENCH_CAIRO REQUIRED IMPORTED_TARGET cairo)
    add_executable(bench_software_render ${CMAKE_CURRENT_LIST_DIR}/bench_software_render.cpp)
    target_link_libraries(bench_software_render PRIVATE orelith_core benchmark::benchmark PkgConfig::BENCH_CAIRO)
endif()
