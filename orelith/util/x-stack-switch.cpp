// Switching stacks on one thread: a few instructions on x86-64, ucontext elsewhere.

#include "x-stack-switch.h"

#include <cstdint>

namespace X {
namespace Stack {

#ifdef X_STACK_OWN_SWITCH

// x_stack_switch_registers(save, load): pushes the registers a callee keeps, stores the stack
// pointer in *save, takes load as the stack pointer and pops the same from there. The SSE and x87
// control words are left as they are: a switch is part of a call on one thread, and what the
// callee runs keeps them as any callee does. x_stack_first_resume: where a prepared stack first resumes, with the entry in
// r12 and its argument in rbx; it is the outermost frame there.
asm(R"(
    .text
    .p2align 4
    .globl x_stack_switch_registers
    .hidden x_stack_switch_registers
    .type x_stack_switch_registers, @function
x_stack_switch_registers:
    pushq %rbp
    pushq %rbx
    pushq %r12
    pushq %r13
    pushq %r14
    pushq %r15
    movq %rsp, (%rdi)
    movq %rsi, %rsp
    popq %r15
    popq %r14
    popq %r13
    popq %r12
    popq %rbx
    popq %rbp
    ret
    .size x_stack_switch_registers, .-x_stack_switch_registers

    .p2align 4
    .globl x_stack_first_resume
    .hidden x_stack_first_resume
    .type x_stack_first_resume, @function
x_stack_first_resume:
    .cfi_startproc
    .cfi_undefined rip
    movq %rbx, %rdi
    callq *%r12
    ud2
    .cfi_endproc
    .size x_stack_first_resume, .-x_stack_first_resume
)");

extern "C" void x_stack_switch_registers(void **save, void *load);
extern "C" void x_stack_first_resume();

__attribute__((no_sanitize_address)) void prepare_stack(Resume *to, void *low, size_t bytes,
                                                        void (*entry)(void *), void *argument)
{
    // The frame x_stack_switch_registers pops, from the top down: the return address (so placed
    // that the entry is called with the stack aligned as a call leaves it), rbp, rbx, r12, r13,
    // r14 and r15.
    auto *sp = reinterpret_cast<uintptr_t *>((uintptr_t(low) + bytes) & ~uintptr_t(15));
    *--sp = uintptr_t(&x_stack_first_resume);
    *--sp = 0;
    *--sp = uintptr_t(argument);
    *--sp = uintptr_t(entry);
    *--sp = 0;
    *--sp = 0;
    *--sp = 0;
    to->sp = sp;
}

void switch_stack(Resume *from, Resume *to)
{
    x_stack_switch_registers(&from->sp, to->sp);
}

#else

namespace {

struct Start {
    void (*entry)(void *);
    void *argument;
};

// makecontext passes int arguments only: the address in two halves.
void first_resume(unsigned high, unsigned low)
{
    const auto *start = reinterpret_cast<const Start *>((uintptr_t(high) << 32) | uintptr_t(low));
    start->entry(start->argument);
}

} // namespace

void prepare_stack(Resume *to, void *low, size_t bytes, void (*entry)(void *), void *argument)
{
    // The start record lies at the top of the new stack, below which it runs.
    auto *start = reinterpret_cast<Start *>((uintptr_t(low) + bytes - sizeof(Start)) & ~uintptr_t(15));
    *start = Start{entry, argument};
    getcontext(&to->context);
    to->context.uc_stack.ss_sp = low;
    to->context.uc_stack.ss_size = uintptr_t(start) - uintptr_t(low);
    to->context.uc_link = nullptr;
    const uintptr_t address = uintptr_t(start);
    makecontext(&to->context, reinterpret_cast<void (*)()>(first_resume), 2, unsigned(address >> 32),
                unsigned(address & 0xffffffffu));
}

void switch_stack(Resume *from, Resume *to)
{
    swapcontext(&from->context, &to->context);
}

#endif

} // namespace Stack
} // namespace X
