# The slab allocator against glibc malloc and mimalloc, small blocks, one and four threads.
find_package(mimalloc CONFIG QUIET)
if(TARGET orelith_core AND TARGET mimalloc)
    add_executable(bench_alloc ${CMAKE_CURRENT_LIST_DIR}/bench_alloc.cpp)
    # mimalloc's shared library replaces the process's malloc and free once linked: the glibc
    # peer looks glibc's allocator up in libc itself (the slab allocator's 4096-byte pages come
    # from mimalloc in this program).
    target_link_libraries(bench_alloc PRIVATE orelith_core benchmark::benchmark mimalloc ${CMAKE_DL_LIBS})
elseif(TARGET orelith_core)
    message(WARNING "mimalloc not found: bench_alloc is not built")
endif()
