# The Direct3D 9 back end's texture switches are read once per process: one process per switch.
orelith_add_test(orelith-dx9-caps-size SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/env/dx9-caps-env-test.cpp
    ENVIRONMENT TN_MAX_TEXTURE_SIZE=1024)
orelith_add_test(orelith-dx9-caps-units SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/env/dx9-caps-env-test.cpp
    ENVIRONMENT TN_MAX_TEXTURE_UNITS=1)
# The OpenGL device on a display the test opens itself, as a host would.
pkg_check_modules(ORELITH_TEST_EGL REQUIRED IMPORTED_TARGET egl)
orelith_add_test(orelith-gl-device-display-test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/egl/gl-device-display-test.cpp
    LIBS PkgConfig::ORELITH_TEST_EGL)
# Which way frames come out on both back ends, with and without the orientation feature flags.
orelith_add_host_test(orelith-host-orientation SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/egl/orientation-host.c
    LIBS orelith_d3d9)
# A host drawing only what changed clears the update's region first, on both back ends.
orelith_add_host_test(orelith-host-incremental-clear SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/egl/incremental-clear-host.c
    LIBS orelith_d3d9)
# One device used by several threads in turn; a call whose context another thread holds fails.
orelith_add_test(orelith-gl-device-threads-test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/egl/gl-device-threads-test.cpp
    LIBS PkgConfig::ORELITH_TEST_EGL)
# A host drawing with both back ends from several threads, on a device made on its main thread.
orelith_add_host_test(orelith-host-threads SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/egl/threads-host.c
    LIBS orelith_d3d9)
