# The image-source test writes its PNG and JPEG fixtures with libpng and libjpeg, in a private
# HOME and TMPDIR.
pkg_check_modules(DRAVIA_TEST_PNG REQUIRED IMPORTED_TARGET libpng)
find_package(JPEG REQUIRED)
orelith_test_program(orelith-dravia-image-source-test program)
if(program)
    target_link_libraries(${program} PRIVATE PkgConfig::DRAVIA_TEST_PNG JPEG::JPEG)
    set(DRAVIA_TEST_HOME ${CMAKE_CURRENT_BINARY_DIR}/dravia-image-source-home)
    set_tests_properties(orelith-dravia-image-source-test PROPERTIES
        ENVIRONMENT "HOME=${DRAVIA_TEST_HOME};TMPDIR=${DRAVIA_TEST_HOME}/tmp")
endif()

# fontconfig's own start-up leak is not ours to fix.
if(TEST orelith-dravia-font-test)
    set_tests_properties(orelith-dravia-font-test PROPERTIES
        ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/unit/dravia/fontconfig-leak.supp")
endif()

# A plain C host of the public headers.
orelith_add_host_test(orelith-host-dravia SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/unit/dravia/dravia-host.c
                      LIBS dravia obrion)

# The stroke test rasterises with cairo, the peer its outlines are compared with.
pkg_check_modules(DRAVIA_TEST_CAIRO REQUIRED IMPORTED_TARGET cairo)
orelith_test_program(orelith-dravia-stroke-test program)
if(program)
    target_link_libraries(${program} PRIVATE PkgConfig::DRAVIA_TEST_CAIRO)
endif()
