// The C heap of a whole test program failing on demand. failing-heap.cpp defines malloc, calloc,
// realloc and free in the program itself, so that every library the program loads (libxml2, the
// C++ run-time's operator new, the base-object library) asks them rather than the C library.
// Only requests of the thread that set a failure are counted and refused; other threads, and
// every request while none is set, are served by the C library's own heap. Aligned requests are
// never refused: the small-object allocator takes its slabs that way and ends the process without
// one, by design.
//
// A sanitizer's run-time owns these functions: there FAILING_HEAP_AVAILABLE is 0 and nothing fails.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define FAILING_HEAP_AVAILABLE 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FAILING_HEAP_AVAILABLE 0
#endif
#endif
#ifndef FAILING_HEAP_AVAILABLE
#define FAILING_HEAP_AVAILABLE 1
#endif

namespace FailingHeap {

// The calling thread's n-th request from now (1 is the next one) is refused, and only that one:
// the code meets one refusal and goes on with memory to spare, which is where a dropped one shows.
void fail_once(long n);
// The calling thread's n-th request from now is refused, and every later one.
void fail_from(long n);
// The calling thread's requests are counted from now, none refused.
void count();
// The requests counted since the last fail_once, fail_from or count.
long counted();
// Requests succeed again and are no longer counted; true when one was refused since the failure
// was set.
bool stop();

} // namespace FailingHeap
