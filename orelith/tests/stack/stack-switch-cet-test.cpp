// The stack switch built for indirect-branch tracking and shadow stacks (-fcf-protection=full), as
// some distributions' compilers build everything: its object is marked compatible with both (the
// note is checked by the test beside this one), which it is, since the switch is a nested call
// whose call and return pair up. Here the object built so runs steps on another stack, lets their
// exceptions through and returns to its caller. (A kernel that enforces shadow stacks would stop
// this program at a mismatched return; one that does not runs it either way.)

#include "x-stack-switch.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstring>

namespace {

constexpr size_t kStackBytes = 256 * 1024;

class Stack {
public:
    Stack() : _low(mmap(nullptr, kStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0)) {}
    ~Stack()
    {
        if (made())
            munmap(_low, kStackBytes);
    }
    bool made() const { return _low != MAP_FAILED; }
    char *low() const { return static_cast<char *>(_low); }
    char *top() const { return low() + kStackBytes; }

private:
    void *_low;
};

struct Levels {
    int left;
    uintptr_t deepest;
};

// Recurses on the other stack, switching again at every tenth level, so that returns cross both
// ways many times.
void descend(void *argument)
{
    auto *levels = static_cast<Levels *>(argument);
    volatile char frame[512];
    std::memset(const_cast<char *>(frame), levels->left, sizeof frame);
    levels->deepest = uintptr_t(frame);
    if (levels->left-- == 0)
        return;
    if (levels->left % 10 == 0) {
        Stack again;
        ASSERT_TRUE(again.made());
        X::Stack::call_on_stack(again.low(), again.top(), descend, levels);
    } else {
        descend(levels);
    }
}

TEST(StackSwitchCet, StepsRunOnTheGivenStackAndReturn)
{
    Stack stack;
    ASSERT_TRUE(stack.made());
    Levels levels = {0, 0};
    X::Stack::call_on_stack(stack.low(), stack.top(), descend, &levels);
    EXPECT_GE(levels.deepest, uintptr_t(stack.low()));
    EXPECT_LT(levels.deepest, uintptr_t(stack.top()));
    levels = {95, 0};
    X::Stack::call_on_stack(stack.low(), stack.top(), descend, &levels);
    EXPECT_EQ(levels.left, -1);
}

#ifdef X_STACK_NESTED_CALL
struct Thrown {
    int code;
};

void throw_there(void *)
{
    throw Thrown{7};
}

TEST(StackSwitchCet, AnExceptionLeavesThroughTheSwitch)
{
    Stack stack;
    ASSERT_TRUE(stack.made());
    int code = 0;
    try {
        X::Stack::call_on_stack(stack.low(), stack.top(), throw_there, nullptr);
    } catch (const Thrown &thrown) {
        code = thrown.code;
    }
    EXPECT_EQ(code, 7);
}
#endif

} // namespace
