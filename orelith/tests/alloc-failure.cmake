# The tests that make allocations fail replace their program's global operator new with the one of
# support/failing-new.cpp, which the libraries they load then use as well.
set(ORELITH_ALLOC_FAILURE_TESTS orelith-ob-alloc-failure-test orelith-dravia-alloc-failure-test
    orelith-export-alloc-failure-test)
foreach(test ${ORELITH_ALLOC_FAILURE_TESTS})
    if(TARGET ${test})
        target_sources(${test} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/support/failing-new.cpp)
        target_include_directories(${test} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/support)
    endif()
endforeach()
