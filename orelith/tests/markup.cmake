# The markup loader's tests read and write files in a private HOME and TMPDIR.
set(MARKUP_TEST_HOME ${CMAKE_CURRENT_BINARY_DIR}/markup-test-home)
file(MAKE_DIRECTORY ${MARKUP_TEST_HOME}/tmp)
foreach(test orelith-tnml-parser-test orelith-markup-syntax-test orelith-markup-types-test
             orelith-markup-threads-test)
    if(TARGET ${test})
        set_tests_properties(${test} PROPERTIES
            ENVIRONMENT "HOME=${MARKUP_TEST_HOME};TMPDIR=${MARKUP_TEST_HOME}/tmp")
    endif()
endforeach()
