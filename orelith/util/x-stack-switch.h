#ifndef ORELITH_X_STACK_SWITCH_H
#define ORELITH_X_STACK_SWITCH_H

// Switching the running code to another stack on the same thread, as the stack segments do.
//
// On x86-64 the switch saves only the six registers the calling convention asks a callee to keep:
// a few nanoseconds, no system call, and nothing that a sanitizer intercepts. Elsewhere it is made of ucontext (getcontext, makecontext, swapcontext),
// which also sets the signal mask at every switch. Either way the caller brackets the switch with
// the sanitizer's fiber annotations itself.

#include <cstddef>

#if defined(__x86_64__)
#define X_STACK_OWN_SWITCH 1
#else
#include <ucontext.h>
#endif

namespace X {
namespace Stack {

// Where a suspended stack resumes.
struct Resume {
#ifdef X_STACK_OWN_SWITCH
    void *sp = nullptr;
#else
    ucontext_t context;
#endif
};

// Makes `to` start entry(argument) on the stack [low, low + bytes) at its first resumption. entry
// must never return: it ends by switching away for good.
void prepare_stack(Resume *to, void *low, size_t bytes, void (*entry)(void *), void *argument);

// Suspends the running code into `from` and resumes `to`; returns when something resumes `from`.
void switch_stack(Resume *from, Resume *to);

} // namespace Stack
} // namespace X

#endif
