// The C heap and the base-object library's instances, as the code linked into a test program asks
// for them, failing as failing-new.h says. The program is linked with --wrap for each name below
// (alloc-failure.cmake), so its own calls (the library's internal code among them) reach these;
// the shared libraries it loads keep theirs. Each request counts as one allocation.
#include "failing-new.h"
#include "x-alloc.h"

#include <Obrion/OBBase.h>

#include <cstdlib>
#include <cstring>

extern "C" {

void *__real_malloc(size_t size);
void *__real_calloc(size_t count, size_t size);
void *__real_realloc(void *block, size_t size);
char *__real_strdup(const char *text);
OBTypeRef __real__OBRuntimeCreateInstance(OBAllocatorRef allocator, OBTypeID type, OBIndex body_size);

}

namespace {

bool fails(size_t size)
{
#ifdef ORELITH_SYSTEM_MALLOC
    // This build takes the small-object allocator's blocks from malloc, and the lack of one ends the
    // process by design: requests that may be such blocks never fail here.
    if (size <= X_ALLOC_MAX_SMALL)
        return false;
#endif
    return FailingNew::allocation_fails(size);
}

} // namespace

extern "C" {

void *__wrap_malloc(size_t size)
{
    return fails(size) ? nullptr : __real_malloc(size);
}

void *__wrap_calloc(size_t count, size_t size)
{
    size_t bytes;
    if (__builtin_mul_overflow(count, size, &bytes))
        bytes = SIZE_MAX;
    return fails(bytes) ? nullptr : __real_calloc(count, size);
}

void *__wrap_realloc(void *block, size_t size)
{
    return fails(size) ? nullptr : __real_realloc(block, size);
}

char *__wrap_strdup(const char *text)
{
    return fails(std::strlen(text) + 1) ? nullptr : __real_strdup(text);
}

OBTypeRef __wrap__OBRuntimeCreateInstance(OBAllocatorRef allocator, OBTypeID type, OBIndex body_size)
{
    const size_t size = body_size < 0 ? SIZE_MAX : size_t(body_size) + sizeof(OBRuntimeBase);
    return fails(size) ? nullptr : __real__OBRuntimeCreateInstance(allocator, type, body_size);
}

}
