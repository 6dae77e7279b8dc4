// Running a call on another stack of the same thread: a nested call on x86-64, ucontext elsewhere.

#include "x-stack-switch.h"

#include <cstdint>

#ifndef X_STACK_NESTED_CALL
#include <ucontext.h>
#endif

namespace X {
namespace Stack {

#ifdef X_STACK_NESTED_CALL

// x_stack_call_on(top, step, argument): a frame-pointer frame on the caller's stack (the caller's
// rbp pushed, rbp pointing at it), then rsp = top, step(argument) called there, and rsp taken back
// from rbp. The frame is described to the unwinder as any frame-pointer frame is: the canonical
// frame address is rbp + 16 from the moment rbp is set, so a walk from the segment's frames finds
// the caller's return address and rbp on the caller's stack. The SSE and x87 control words are
// left as they are: the step runs as any callee does. endbr64 marks it as a branch target where
// indirect-branch tracking is on.
asm(R"(
    .text
    .p2align 4
    .globl x_stack_call_on
    .hidden x_stack_call_on
    .type x_stack_call_on, @function
x_stack_call_on:
    .cfi_startproc
)"
#ifdef __CET__
    "    endbr64\n"
#endif
    R"(
    pushq %rbp
    .cfi_def_cfa_offset 16
    .cfi_offset %rbp, -16
    movq %rsp, %rbp
    .cfi_def_cfa_register %rbp
    movq %rdi, %rsp
    movq %rdx, %rdi
    callq *%rsi
    movq %rbp, %rsp
    popq %rbp
    .cfi_def_cfa %rsp, 8
    .cfi_restore %rbp
    ret
    .cfi_endproc
    .size x_stack_call_on, .-x_stack_call_on
)");

extern "C" void x_stack_call_on(void *top, void (*step)(void *), void *argument);

void call_on_stack(void *, void *top, void (*step)(void *), void *argument)
{
    x_stack_call_on(top, step, argument);
}

#else

namespace {

// The two contexts, at the top of the new stack, so that the caller's stack holds neither.
struct Switch {
    ucontext_t caller;
    ucontext_t callee;
    void (*step)(void *);
    void *argument;
};

// makecontext passes int arguments only: the address in two halves.
void first_resume(unsigned high, unsigned low)
{
    const auto *sw = reinterpret_cast<const Switch *>((uintptr_t(high) << 32) | uintptr_t(low));
    sw->step(sw->argument);
}

} // namespace

void call_on_stack(void *low, void *top, void (*step)(void *), void *argument)
{
    auto *sw = reinterpret_cast<Switch *>((uintptr_t(top) - sizeof(Switch)) & ~uintptr_t(63));
    sw->step = step;
    sw->argument = argument;
    getcontext(&sw->callee);
    sw->callee.uc_stack.ss_sp = low;
    sw->callee.uc_stack.ss_size = uintptr_t(sw) - uintptr_t(low);
    sw->callee.uc_link = &sw->caller;
    const uintptr_t address = uintptr_t(sw);
    makecontext(&sw->callee, reinterpret_cast<void (*)()>(first_resume), 2, unsigned(address >> 32),
                unsigned(address & 0xffffffffu));
    swapcontext(&sw->caller, &sw->callee);
}

#endif

} // namespace Stack
} // namespace X
