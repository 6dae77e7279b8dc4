# TN_AUTO_FLUSH is read once per process: its clip passes run in a process of their own.
orelith_add_test(orelith-ogl-auto-flush SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/env/ogl-auto-flush-test.cpp
    ENVIRONMENT TN_AUTO_FLUSH=1)
