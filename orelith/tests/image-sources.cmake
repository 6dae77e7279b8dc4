# Every image an image queue gives back writes its frame line in the image queue host program.
if(TARGET orelith-host-image-queue)
    set_tests_properties(orelith-host-image-queue PROPERTIES ENVIRONMENT "TN_LOG_IMAGE_QUEUE_FRAMES=1")
endif()
# A backing store taking a third buffer writes its line in the backing store host program.
if(TARGET orelith-host-backing-store)
    set_tests_properties(orelith-host-backing-store PROPERTIES ENVIRONMENT "TN_LOG_TRIPLE_BUFFERING=1")
endif()
