# The slab allocator against glibc malloc and mimalloc, small blocks, one and four threads.
find_package(mimalloc CONFIG QUIET)
if(TARGET mimalloc)
    add_executable(bench_alloc ${CMAKE_CURRENT_LIST_DIR}/bench_alloc.cpp)
    # mimalloc through its own mi_ calls only: it must not replace malloc for the glibc peer.
    target_link_libraries(bench_alloc PRIVATE orelith_core benchmark::benchmark mimalloc)
else()
    message(WARNING "mimalloc not found: bench_alloc is not built")
endif()
