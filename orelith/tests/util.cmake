# Settings read once from the environment, each tested in a process of its own.

set(ORELITH_DEBUG_SWITCHES
    TN_COLOR_FLUSH=0x1 TN_COLOR_COPY=0x2 TN_COLOR_OPAQUE=0x4 TN_COLOR_NO_WAIT=0x8 TN_AUTO_FLUSH=0x10
    TN_PRINT_TREE=0x20 TN_PRINT_OBJECTS=0x40 TN_LOG_IMPLICIT_TRANSACTIONS=0x80 TN_LOG_MEMORY_USAGE=0x100
    TN_LOG_IMAGE_COPIES=0x200 TN_PRINT_PERF=0x400 TN_DISABLE_OCCLUSION_CULLING=0x800
    TN_DISABLE_DIRTY_REGIONS=0x1000 TN_LOG_TRIPLE_BUFFERING=0x2000 TN_COLOR_SUBPIXEL=0x4000
    TN_DISABLE_RENDER=0x8000 TN_ALWAYS_RENDER=0x10000 TN_COLOR_OFFSCREEN=0x20000 TN_COLOR_DETACHED=0x40000)

add_executable(orelith-debug-flags-env ${CMAKE_CURRENT_SOURCE_DIR}/env/debug-flags-env.c)
target_link_libraries(orelith-debug-flags-env PRIVATE orelith)

# Every switch not named by a case is removed from the test's environment, so that the caller's
# shell cannot change the result.
function(orelith_debug_flags_case name expected)
    set(modifications "EXPECTED_DEBUG_FLAGS=set:${expected}")
    foreach(entry IN LISTS ORELITH_DEBUG_SWITCHES)
        string(REGEX REPLACE "=.*" "" variable ${entry})
        set(value "")
        foreach(assignment IN LISTS ARGN)
            if(assignment MATCHES "^${variable}=(.*)$")
                set(value "${CMAKE_MATCH_1}")
            endif()
        endforeach()
        if(value STREQUAL "")
            list(APPEND modifications "${variable}=unset:")
        else()
            list(APPEND modifications "${variable}=set:${value}")
        endif()
    endforeach()
    add_test(NAME orelith-debug-flags-${name} COMMAND orelith-debug-flags-env)
    set_tests_properties(orelith-debug-flags-${name} PROPERTIES LABELS "unit;orelith;host"
        ENVIRONMENT_MODIFICATION "${modifications}")
endfunction()

set(all_switches "")
foreach(entry IN LISTS ORELITH_DEBUG_SWITCHES)
    string(REPLACE "=" ";" parts ${entry})
    list(GET parts 0 variable)
    list(GET parts 1 bit)
    orelith_debug_flags_case(${variable} ${bit} ${variable}=1)
    list(APPEND all_switches ${variable}=-3)
endforeach()
orelith_debug_flags_case(none 0)
orelith_debug_flags_case(TN_COLOR_COPY-zero 0 TN_COLOR_COPY=0)
orelith_debug_flags_case(TN_COLOR_COPY-text 0 TN_COLOR_COPY=yes)
orelith_debug_flags_case(TN_COLOR_COPY-two 0x2 TN_COLOR_COPY=2)
orelith_debug_flags_case(every-switch 0x7ffff ${all_switches})

orelith_add_test(orelith-print-perf SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/env/print-perf-test.cpp
    ENVIRONMENT TN_PRINT_PERF=1)
