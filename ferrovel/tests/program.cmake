# The built program started as a child process on the virtual display (single instance, close request,
# Ctrl-C and the other end signals, a drag with the display's real pointer): labelled gui so that it
# runs under xvfb-run, one at a time with the other window tests.
if(FERROVEL_GUI_TESTS)
    pkg_check_modules(FV_TEST_X11 REQUIRED IMPORTED_TARGET x11)
    pkg_check_modules(FV_TEST_XTST REQUIRED IMPORTED_TARGET xtst)
    ferrovel_add_test(ferrovel_FerrovelProgramTest gui SOURCES program/FerrovelProgramTest.cpp program/X11Windows.cpp
        program/X11Pointer.cpp LIBS PkgConfig::FV_TEST_X11 PkgConfig::FV_TEST_XTST)
    target_compile_definitions(ferrovel_FerrovelProgramTest PRIVATE FERROVEL_PROGRAM_PATH="$<TARGET_FILE:Ferrovel>")
    add_dependencies(ferrovel_FerrovelProgramTest Ferrovel)
    # The X11 client code must not see the toolkit's names (Font, Time, Window ...).
    set_source_files_properties(program/X11Windows.cpp program/X11Pointer.cpp PROPERTIES SKIP_PRECOMPILE_HEADERS ON SKIP_UNITY_BUILD_INCLUSION ON)
endif()
