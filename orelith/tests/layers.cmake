# The software scene host program writes and reads its frame as a PNG file.
find_package(PNG REQUIRED)
target_link_libraries(orelith-host-software-scene PRIVATE PNG::PNG)
