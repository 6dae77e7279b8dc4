# The image-source test writes its PNG and JPEG fixtures with libpng and libjpeg, in a private
# HOME and TMPDIR.
pkg_check_modules(DRAVIA_TEST_PNG REQUIRED IMPORTED_TARGET libpng)
find_package(JPEG REQUIRED)
if(TARGET orelith-dravia-image-source-test)
    target_link_libraries(orelith-dravia-image-source-test PRIVATE PkgConfig::DRAVIA_TEST_PNG JPEG::JPEG)
    set(DRAVIA_TEST_HOME ${CMAKE_CURRENT_BINARY_DIR}/dravia-image-source-home)
    set_tests_properties(orelith-dravia-image-source-test PROPERTIES
        ENVIRONMENT "HOME=${DRAVIA_TEST_HOME};TMPDIR=${DRAVIA_TEST_HOME}/tmp")
endif()
