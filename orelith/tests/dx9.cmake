# The Direct3D 9 back end's texture switches are read once per process: one process per switch.
orelith_add_test(orelith-dx9-caps-size SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/env/dx9-caps-env-test.cpp
    ENVIRONMENT TN_MAX_TEXTURE_SIZE=1024)
orelith_add_test(orelith-dx9-caps-units SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/env/dx9-caps-env-test.cpp
    ENVIRONMENT TN_MAX_TEXTURE_UNITS=1)
