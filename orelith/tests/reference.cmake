# The reference pictures: small markup documents drawn by tnml-render with both back ends, checked
# pixel by pixel against hand-worked values and against a committed picture; a failing case leaves
# its difference picture in reference-differences/ here. And the deep tree, drawn in process on a
# small thread stack and on hosts' small or borrowed fiber stacks.
set(REFERENCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/reference)
set(REFERENCE_OUT ${CMAKE_CURRENT_BINARY_DIR}/reference-differences)

orelith_add_test(orelith-deep-tree-test SOURCES ${REFERENCE_DIR}/deep-tree-test.cpp LIBS orelith_d3d9)
orelith_add_test(orelith-host-stack-test SOURCES ${REFERENCE_DIR}/host-stack-test.cpp LIBS orelith_d3d9)
# Bound at load, as the README asks of a host with small stacks.
target_link_options(orelith-host-stack-test PRIVATE -Wl,-z,now)

if(TARGET tnml-render)
    orelith_add_test(orelith-reference-test SOURCES ${REFERENCE_DIR}/reference-test.cpp)
    add_dependencies(orelith-reference-test tnml-render)
    target_compile_definitions(orelith-reference-test PRIVATE
        TNML_RENDER_PATH="$<TARGET_FILE:tnml-render>" REFERENCE_DIR="${REFERENCE_DIR}"
        REFERENCE_OUT="${REFERENCE_OUT}")
    pkg_check_modules(REFERENCE_TEST_PNG REQUIRED IMPORTED_TARGET libpng)
    target_link_libraries(orelith-reference-test PRIVATE PkgConfig::REFERENCE_TEST_PNG)
    set_tests_properties(orelith-reference-test PROPERTIES LABELS "process;orelith")
endif()

# A backtrace in a callback run on a library segment names the host's own functions: the host
# program exports its symbols for backtrace_symbols. A debugger's backtrace there reaches main too.
set_target_properties(orelith-host-callback-backtrace PROPERTIES ENABLE_EXPORTS ON)
find_program(GDB_PROGRAM gdb)
if(GDB_PROGRAM)
    add_test(NAME orelith-callback-backtrace-gdb
             COMMAND ${GDB_PROGRAM} -batch -nx -ex "break display" -ex run -ex "bt -4"
                     --args $<TARGET_FILE:orelith-host-callback-backtrace> 0)
    set_tests_properties(orelith-callback-backtrace-gdb PROPERTIES LABELS "process;orelith"
        PASS_REGULAR_EXPRESSION " in main \\(" FAIL_REGULAR_EXPRESSION "corrupt stack|Backtrace stopped")
endif()
# Skipped (77) under AddressSanitizer.
set_tests_properties(orelith-host-callback-longjmp PROPERTIES SKIP_RETURN_CODE 77)
