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
