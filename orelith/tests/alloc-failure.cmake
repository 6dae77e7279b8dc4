# The tests that make allocations fail replace their program's global operator new with the one of
# support/failing-new.cpp, which the libraries they load then use as well.
set(ORELITH_ALLOC_FAILURE_TESTS orelith-ob-alloc-failure-test orelith-dravia-alloc-failure-test
    orelith-x-guard-test orelith-creating-calls-alloc-failure-test orelith-markup-alloc-failure-test)
foreach(test ${ORELITH_ALLOC_FAILURE_TESTS})
    if(TARGET ${test})
        target_sources(${test} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/support/failing-new.cpp)
        target_include_directories(${test} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/support)
    endif()
endforeach()

# The image sources read files from a private HOME and TMPDIR; fontconfig's own start-up leak is not
# ours to fix.
if(TARGET orelith-dravia-alloc-failure-test)
    set(DRAVIA_ALLOC_HOME ${CMAKE_CURRENT_BINARY_DIR}/dravia-alloc-failure-home)
    set_tests_properties(orelith-dravia-alloc-failure-test PROPERTIES ENVIRONMENT
        "HOME=${DRAVIA_ALLOC_HOME};TMPDIR=${DRAVIA_ALLOC_HOME}/tmp;LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/unit/dravia/fontconfig-leak.supp")
endif()

# The library's creating calls and the markup loader: their own code's requests to the C heap and
# for the base-object library's instances fail in the same count (support/failing-malloc.cpp),
# through the linker's --wrap.
foreach(test orelith-creating-calls-alloc-failure-test orelith-markup-alloc-failure-test)
    if(TARGET ${test})
        target_sources(${test} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/support/failing-malloc.cpp)
        target_link_options(${test} PRIVATE
            -Wl,--wrap=malloc,--wrap=calloc,--wrap=realloc,--wrap=strdup,--wrap=_OBRuntimeCreateInstance)
    endif()
endforeach()
if(TARGET orelith-creating-calls-alloc-failure-test)
    set(CREATING_CALLS_HOME ${CMAKE_CURRENT_BINARY_DIR}/creating-calls-alloc-failure-home)
    file(MAKE_DIRECTORY ${CREATING_CALLS_HOME}/tmp)
    set_tests_properties(orelith-creating-calls-alloc-failure-test PROPERTIES ENVIRONMENT
        "HOME=${CREATING_CALLS_HOME};TMPDIR=${CREATING_CALLS_HOME}/tmp;LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/unit/dravia/fontconfig-leak.supp")
endif()
