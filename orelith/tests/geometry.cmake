# The region tests compare shapes with pixman's regions.
pkg_check_modules(GEOMETRY_PIXMAN REQUIRED IMPORTED_TARGET pixman-1)
orelith_test_program(orelith-shape-test program)
if(program)
    target_link_libraries(${program} PRIVATE PkgConfig::GEOMETRY_PIXMAN)
endif()
