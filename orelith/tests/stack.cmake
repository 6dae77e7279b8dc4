# The stack switch built with -fcf-protection=full (indirect-branch tracking and shadow stacks), as
# some distributions' compilers build by default: its object's notes say it is compatible with both,
# which is true of the nested-call switch; a program built from that object runs steps on another
# stack, and their exceptions leave through it.
include(CheckCXXCompilerFlag)
check_cxx_compiler_flag(-fcf-protection=full ORELITH_HAS_CF_PROTECTION)
if(ORELITH_HAS_CF_PROTECTION AND CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64" AND CMAKE_READELF)
    add_library(orelith_stack_switch_cet OBJECT ${CMAKE_CURRENT_SOURCE_DIR}/../util/x-stack-switch.cpp)
    target_include_directories(orelith_stack_switch_cet PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/../util)
    target_compile_options(orelith_stack_switch_cet PUBLIC -fcf-protection=full)
    add_test(NAME orelith-stack-switch-cet-note
             COMMAND ${CMAKE_READELF} -n $<TARGET_OBJECTS:orelith_stack_switch_cet>)
    set_tests_properties(orelith-stack-switch-cet-note PROPERTIES LABELS "unit;orelith"
        PASS_REGULAR_EXPRESSION "x86 feature: IBT, SHSTK")

    add_executable(orelith-stack-switch-cet-test ${CMAKE_CURRENT_SOURCE_DIR}/stack/stack-switch-cet-test.cpp
                   $<TARGET_OBJECTS:orelith_stack_switch_cet>)
    target_include_directories(orelith-stack-switch-cet-test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../util)
    target_compile_options(orelith-stack-switch-cet-test PRIVATE -fcf-protection=full)
    target_link_libraries(orelith-stack-switch-cet-test PRIVATE GTest::gtest GTest::gtest_main)
    add_test(NAME orelith-stack-switch-cet-test COMMAND orelith-stack-switch-cet-test)
    orelith_test_properties(orelith-stack-switch-cet-test unit)
endif()

# The walks' tests again over the ucontext switch that processors other than x86-64 use, where an
# exception is caught on the segment and thrown again on the caller's stack.
add_executable(orelith-x-stack-ucontext-test ${CMAKE_CURRENT_SOURCE_DIR}/unit/util/x-stack-test.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/../util/x-stack.cpp ${CMAKE_CURRENT_SOURCE_DIR}/../util/x-stack-switch.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/../util/x-log.cpp)
target_include_directories(orelith-x-stack-ucontext-test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../util)
target_compile_definitions(orelith-x-stack-ucontext-test PRIVATE X_STACK_UCONTEXT=1)
target_link_libraries(orelith-x-stack-ucontext-test PRIVATE GTest::gtest GTest::gtest_main Threads::Threads)
add_test(NAME orelith-x-stack-ucontext-test COMMAND orelith-x-stack-ucontext-test)
orelith_test_properties(orelith-x-stack-ucontext-test unit)

# A fiber of the host's placed where the segment of a flush left by longjmp was draws a deep tree.
orelith_add_test(orelith-abandoned-segment-test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/stack/abandoned-segment-test.cpp)
