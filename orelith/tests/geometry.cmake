# The region tests compare shapes with pixman's regions.
pkg_check_modules(GEOMETRY_PIXMAN REQUIRED IMPORTED_TARGET pixman-1)
if(TARGET orelith-shape-test)
    target_link_libraries(orelith-shape-test PRIVATE PkgConfig::GEOMETRY_PIXMAN)
endif()
