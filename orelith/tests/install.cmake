# The install check: cmake --install into a temporary prefix, then hosts built out of tree against
# the installed files (pkg-config and find_package, software and Direct3D 9 back ends, every public
# header as C99 and C++), which find the libraries by runpaths alone, also after the prefix moved
# into a folder with a space in its name. Not in sanitizer or fuzzing builds: hosts built without
# the sanitizer runtime cannot link their instrumented libraries.
if(NOT SANITIZE AND NOT ORELITH_FUZZ)
    add_test(NAME orelith-install-check
        COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/install/install-check.sh ${CMAKE_BINARY_DIR}
                ${CMAKE_CURRENT_BINARY_DIR}/install-check ${CMAKE_COMMAND} ${CMAKE_C_COMPILER}
                ${CMAKE_CXX_COMPILER} ${PKG_CONFIG_EXECUTABLE})
    set_tests_properties(orelith-install-check PROPERTIES LABELS "orelith;install" TIMEOUT 600
        SKIP_RETURN_CODE 77)
endif()

# The README shows the minimal host that the install check builds, verbatim.
add_test(NAME orelith-readme-minimal-host
    COMMAND ${CMAKE_COMMAND} -DREADME=${PROJECT_SOURCE_DIR}/README.md
            -DSOURCE=${CMAKE_CURRENT_SOURCE_DIR}/install/minimal-host.c
            -P ${CMAKE_CURRENT_SOURCE_DIR}/scripts/check-readme-excerpt.cmake)
set_tests_properties(orelith-readme-minimal-host PROPERTIES LABELS "unit;orelith")
# The README's host snippets are the files the host tests compile, verbatim.
foreach(snippet clear-update-region draw-with-two-renderers)
    add_test(NAME orelith-readme-${snippet}
        COMMAND ${CMAKE_COMMAND} -DREADME=${PROJECT_SOURCE_DIR}/README.md
                -DSOURCE=${CMAKE_CURRENT_SOURCE_DIR}/host/readme/${snippet}.h
                -P ${CMAKE_CURRENT_SOURCE_DIR}/scripts/check-readme-excerpt.cmake)
    set_tests_properties(orelith-readme-${snippet} PROPERTIES LABELS "unit;orelith")
endforeach()
