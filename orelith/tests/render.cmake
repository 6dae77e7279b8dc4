# The atom host program also calls the base-object library directly.
if(TARGET orelith-host-atoms)
    target_link_libraries(orelith-host-atoms PRIVATE obrion)
endif()
# Every copy of a graphics-library image writes its line in the render image host program.
if(TARGET orelith-host-render-image)
    set_tests_properties(orelith-host-render-image PROPERTIES ENVIRONMENT "TN_LOG_IMAGE_COPIES=1")
endif()
# The walk host program compares the update's regions with regions of its own.
if(TARGET orelith-host-render-walk)
    target_link_libraries(orelith-host-render-walk PRIVATE dravia)
endif()
# The animation objects host program draws a path and reads regions of the graphics library itself.
if(TARGET orelith-host-animation-objects)
    target_link_libraries(orelith-host-animation-objects PRIVATE dravia obrion)
endif()
