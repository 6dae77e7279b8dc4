# The render update host program makes regions of the graphics library itself.
if(TARGET orelith-host-render-update)
    target_link_libraries(orelith-host-render-update PRIVATE dravia)
endif()

# TN_DISABLE_DIRTY_REGIONS is read once per process: its update runs in a process of its own.
add_executable(orelith-update-dirty-regions ${CMAKE_CURRENT_SOURCE_DIR}/env/update-dirty-regions.c)
target_include_directories(orelith-update-dirty-regions PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/host)
target_link_libraries(orelith-update-dirty-regions PRIVATE orelith dravia)
add_test(NAME orelith-update-dirty-regions COMMAND orelith-update-dirty-regions)
set_tests_properties(orelith-update-dirty-regions PROPERTIES LABELS "unit;orelith;host"
    ENVIRONMENT "TN_DISABLE_DIRTY_REGIONS=1")

# Begin's record is made with the library's operator new, which this test makes fail.
if(TARGET orelith-render-update-alloc-test)
    target_sources(orelith-render-update-alloc-test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/support/failing-new.cpp)
    target_include_directories(orelith-render-update-alloc-test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/support)
endif()
