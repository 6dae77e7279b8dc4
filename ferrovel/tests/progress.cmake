# The progress program's tests start the real program (copied beside the test programs) and look at
# its window from outside, as the user would see it.
ferrovel_test_program(ProgressProcessTest progress_test_program)
if(progress_test_program AND TARGET Progress)
    if(NOT TARGET PkgConfig::FV_TEST_X11)
        pkg_check_modules(FV_TEST_X11 REQUIRED IMPORTED_TARGET x11)
    endif()
    add_dependencies(${progress_test_program} Progress)
    target_sources(${progress_test_program} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/program/X11Windows.cpp)
    target_link_libraries(${progress_test_program} PRIVATE PkgConfig::FV_TEST_X11)
    # The X11 client code must not see the toolkit's names (Font, Time, Window ...).
    set_source_files_properties(program/X11Windows.cpp PROPERTIES SKIP_PRECOMPILE_HEADERS ON SKIP_UNITY_BUILD_INCLUSION ON)
endif()
