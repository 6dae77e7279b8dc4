# A host drawing frames on the OpenGL device while a worker calls the same device with no lock of its
# own: the worker's calls are refused while the main thread holds the device, and change nothing.
# It builds its scene with the host programs' pieces (host/host-scene.h).
orelith_add_test(orelith-gl-device-contention-test
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/egl/gl-device-contention-test.cpp)
target_include_directories(orelith-gl-device-contention-test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/host)
# A host thread that ends inside a scene: the device is given back, another thread draws on it and
# its last release ends it.
orelith_add_test(orelith-gl-device-thread-end-test
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/egl/gl-device-thread-end-test.cpp)
# The same in a host that loads the device library at run time, after using EGL itself: the program
# does not link the library.
pkg_check_modules(ORELITH_TEST_LATE_EGL REQUIRED IMPORTED_TARGET egl)
add_executable(orelith-gl-device-loaded-late-test ${CMAKE_CURRENT_SOURCE_DIR}/egl/gl-device-loaded-late-test.cpp)
target_include_directories(orelith-gl-device-loaded-late-test
    PRIVATE $<TARGET_PROPERTY:orelith_d3d9,INTERFACE_INCLUDE_DIRECTORIES>)
target_compile_definitions(orelith-gl-device-loaded-late-test
    PRIVATE ORELITH_D3D9_LIBRARY="$<TARGET_FILE:orelith_d3d9>")
target_link_libraries(orelith-gl-device-loaded-late-test
    PRIVATE GTest::gtest GTest::gtest_main PkgConfig::ORELITH_TEST_LATE_EGL ${CMAKE_DL_LIBS} Threads::Threads)
add_dependencies(orelith-gl-device-loaded-late-test orelith_d3d9)
add_test(NAME orelith-gl-device-loaded-late-test COMMAND orelith-gl-device-loaded-late-test)
orelith_test_properties(orelith-gl-device-loaded-late-test unit)
