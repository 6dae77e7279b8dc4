#ifndef ORELITH_X_STACK_SWITCH_H
#define ORELITH_X_STACK_SWITCH_H

// Running a call on another stack of the same thread, as the stack segments do.
//
// On x86-64 the switch is an ordinary nested call: a small routine sets the stack pointer to the
// segment, calls the step there and sets it back before it returns. Calls and returns pair up, so
// a shadow stack (indirect-branch tracking and shadow stacks, -fcf-protection) accepts it; the
// routine's frame is an ordinary frame-pointer frame described to the unwinder, so debuggers,
// backtrace() and frame-pointer profilers walk from the segment back onto the caller's stack, and
// an exception thrown by the step unwinds through it to the caller's handlers.
//
// Elsewhere it is made of ucontext (getcontext, makecontext, swapcontext), which also sets the
// signal mask at every switch; there an exception cannot cross the switch and backtraces end on
// the segment, so the caller catches on the segment and throws again on its own stack
// (X_STACK_NESTED_CALL is not defined).
//
// Either way the caller brackets the switch with the sanitizer's fiber annotations itself.

#include <cstddef>

// X_STACK_UCONTEXT: the ucontext switch on x86-64 too (the tests build it so).
#if defined(__x86_64__) && !defined(X_STACK_UCONTEXT)
#define X_STACK_NESTED_CALL 1
#endif

namespace X {
namespace Stack {

// Calls step(argument) with the stack pointer at top (16-byte aligned, the stack growing down
// from there) and returns when it returns; [low, top) is the stack it may use. Whatever step
// throws leaves through this call (with X_STACK_NESTED_CALL; otherwise step must not throw).
void call_on_stack(void *low, void *top, void (*step)(void *), void *argument);

} // namespace Stack
} // namespace X

#endif
