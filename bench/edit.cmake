# The edit mode: the time from a position change (a bar press, NextFrame, PrevFrame) to the new frame
# on screen, in a 1920x1080 H.264 movie with 1-second frame groups. Opens a window: run under a
# display (xvfb-run -a).
if(FERROVEL)
    add_executable(bench_edit_seek ${CMAKE_CURRENT_LIST_DIR}/bench_edit_seek.cpp)
    target_include_directories(bench_edit_seek PRIVATE ${CMAKE_SOURCE_DIR}/ferrovel/tests)
    target_link_libraries(bench_edit_seek PRIVATE ferrovel_core benchmark::benchmark)
endif()
