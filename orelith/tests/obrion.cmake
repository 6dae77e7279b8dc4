# The base-object library seen from a plain C host: only its public header and libobrion.
orelith_add_host_test(orelith-host-obrion SOURCES ${CMAKE_CURRENT_LIST_DIR}/obrion/obrion-host.c LIBS obrion)
