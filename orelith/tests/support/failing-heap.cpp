// The program's own malloc, calloc, realloc and free (see failing-heap.h), over the C library's
// heap through its __libc_ entry points: every block, whoever asked for it, belongs to that one
// heap, whichever function frees it.
#include "failing-heap.h"

#if FAILING_HEAP_AVAILABLE

#include <cstddef>
#include <cstdint>

extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *block, size_t size);
void __libc_free(void *block);
}

namespace {

// Per thread, in the program's own static TLS: reading them allocates nothing.
__thread bool counting = false;
__thread bool once = false;      // only the request the countdown reaches is refused
__thread bool failing = false;   // the countdown has run out: every request is refused
__thread bool failed = false;    // a request was refused since the failure was set
__thread long countdown = 0;     // requests left before the refused one; 0: none is
__thread long seen = 0;

bool refuse()
{
    if (!counting)
        return false;
    ++seen;
    bool refuse = failing;
    if (!refuse && countdown > 0 && --countdown == 0) {
        failing = !once;
        refuse = true;
    }
    failed = failed || refuse;
    return refuse;
}

void start(long n, bool only_that_one)
{
    seen = 0;
    failed = false;
    failing = false;
    once = only_that_one;
    countdown = n;
    counting = true;
}

} // namespace

namespace FailingHeap {

void fail_once(long n)
{
    start(n > 0 ? n : 1, true);
}

void fail_from(long n)
{
    start(n > 0 ? n : 1, false);
}

void count()
{
    start(0, false);
}

long counted()
{
    return seen;
}

bool stop()
{
    counting = false;
    countdown = 0;
    failing = false;
    const bool any = failed;
    failed = false;
    return any;
}

} // namespace FailingHeap

extern "C" {

__attribute__((visibility("default"))) void *malloc(size_t size) noexcept
{
    return refuse() ? nullptr : __libc_malloc(size);
}

__attribute__((visibility("default"))) void *calloc(size_t count, size_t size) noexcept
{
    return refuse() ? nullptr : __libc_calloc(count, size);
}

// A refused growth leaves the block as it was, as the C library's does.
__attribute__((visibility("default"))) void *realloc(void *block, size_t size) noexcept
{
    if (block && size == 0)
        return __libc_realloc(block, size);   // a free
    return refuse() ? nullptr : __libc_realloc(block, size);
}

__attribute__((visibility("default"))) void free(void *block) noexcept
{
    __libc_free(block);
}

} // extern "C"

#else

namespace FailingHeap {

void fail_once(long) {}
void fail_from(long) {}
void count() {}
long counted()
{
    return 0;
}
bool stop()
{
    return false;
}

} // namespace FailingHeap

#endif
