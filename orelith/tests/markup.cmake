# The markup loader's tests read and write files in a private HOME and TMPDIR.
set(MARKUP_TEST_HOME ${CMAKE_CURRENT_BINARY_DIR}/markup-test-home)
file(MAKE_DIRECTORY ${MARKUP_TEST_HOME}/tmp)
foreach(test orelith-tnml-parser-test orelith-markup-syntax-test orelith-markup-types-test
             orelith-markup-threads-test orelith-markup-alloc-failure-test orelith-markup-heap-failure-test)
    if(TEST ${test})
        set_tests_properties(${test} PROPERTIES
            ENVIRONMENT "HOME=${MARKUP_TEST_HOME};TMPDIR=${MARKUP_TEST_HOME}/tmp")
    endif()
endforeach()

# The loader with the whole program's C heap failing: the program defines malloc and its kin itself
# (support/failing-heap.cpp), so that libxml2's requests fail too. The examples are among its
# documents.
if(TARGET orelith-markup-heap-failure-test)
    target_sources(orelith-markup-heap-failure-test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/support/failing-heap.cpp)
    target_include_directories(orelith-markup-heap-failure-test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/support)
    target_compile_definitions(orelith-markup-heap-failure-test PRIVATE
        TNML_EXAMPLES="${CMAKE_CURRENT_LIST_DIR}/../tools/examples")
endif()

# The types test writes its PNG fixture with libpng.
orelith_test_program(orelith-markup-types-test program)
if(program)
    pkg_check_modules(MARKUP_TEST_PNG REQUIRED IMPORTED_TARGET libpng)
    target_link_libraries(${program} PRIVATE PkgConfig::MARKUP_TEST_PNG)
endif()

# The C host of the markup loader also makes base objects itself.
if(TARGET orelith-host-tnml-parser)
    target_link_libraries(orelith-host-tnml-parser PRIVATE obrion dravia)
endif()

# The render tool runs as a child program of its test.
orelith_test_program(orelith-tnml-render-tool-test program)
if(program AND TARGET tnml-render)
    add_dependencies(${program} tnml-render)
    target_compile_definitions(${program} PRIVATE
        TNML_RENDER_PATH="$<TARGET_FILE:tnml-render>"
        TNML_EXAMPLES="${CMAKE_CURRENT_SOURCE_DIR}/../tools/examples")
    pkg_check_modules(TNML_TOOL_TEST_PNG REQUIRED IMPORTED_TARGET libpng)
    target_link_libraries(${program} PRIVATE PkgConfig::TNML_TOOL_TEST_PNG)
    set_tests_properties(orelith-tnml-render-tool-test PROPERTIES LABELS "process;orelith"
        ENVIRONMENT "HOME=${MARKUP_TEST_HOME};TMPDIR=${MARKUP_TEST_HOME}/tmp")
    # The same tool built to stop itself (SIGSTOP) half-way through writing its picture, so that the
    # test signals it while its temporary is written in part: no timing to guess.
    add_executable(tnml-render-stopping ${CMAKE_CURRENT_SOURCE_DIR}/../tools/tnml-render.c)
    target_compile_definitions(tnml-render-stopping PRIVATE TNML_RENDER_STOP_WHILE_WRITING=1)
    target_link_libraries(tnml-render-stopping PRIVATE orelith obrion dravia orelith_d3d9
        PkgConfig::TNML_TOOL_TEST_PNG)
    add_dependencies(${program} tnml-render-stopping)
    target_compile_definitions(${program} PRIVATE TNML_RENDER_STOPPING_PATH="$<TARGET_FILE:tnml-render-stopping>")
endif()
