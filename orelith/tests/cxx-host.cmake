# C++ hosts: GoogleTest programs that include only the public headers and link liborelith.so, as a
# host written in C++ does (its exceptions, its lambdas as callbacks).
file(GLOB ORELITH_CXX_HOST_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/cxx-host/*-test.cpp)
foreach(source ${ORELITH_CXX_HOST_TESTS})
    get_filename_component(name ${source} NAME_WE)
    add_executable(orelith-${name} ${source})
    target_link_libraries(orelith-${name} PRIVATE orelith obrion dravia GTest::gtest GTest::gtest_main)
    target_compile_options(orelith-${name} PRIVATE ${TEST_DEBUG_INFO})
    add_test(NAME orelith-${name} COMMAND orelith-${name})
    set_tests_properties(orelith-${name} PROPERTIES LABELS "unit;orelith;host" TIMEOUT 600)
endforeach()
