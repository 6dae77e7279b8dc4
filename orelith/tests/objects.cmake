# Host programs of the interface objects and render contexts also make base objects themselves.
foreach(test orelith-host-render-context orelith-host-layer-tree orelith-host-layer-defaults
             orelith-host-interface-objects orelith-host-layer-appearance orelith-host-context-flush)
    if(TARGET ${test})
        target_link_libraries(${test} PRIVATE obrion dravia)
    endif()
endforeach()
