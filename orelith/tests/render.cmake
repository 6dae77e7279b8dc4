# The atom host program also calls the base-object library directly.
if(TARGET orelith-host-atoms)
    target_link_libraries(orelith-host-atoms PRIVATE obrion)
endif()
