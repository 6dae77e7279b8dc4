// Allocation failures on demand, for tests that drive the C interfaces through every out-of-memory
// path they have. failing-new.cpp replaces the test program's global operator new and delete (over
// malloc and free), and with them those of every library the program loads.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <type_traits>

namespace FailingNew
{

// Requests above this many bytes always fail, as a malloc that cannot give them would: an
// unchecked size then fails at once instead of making the test machine page.
constexpr size_t kLargestRequest = size_t(1) << 30;

// Makes the n-th allocation from now (1 is the next one) and every later one throw std::bad_alloc.
void fail_from(long n);
// Makes the n-th allocation from now fail and only that one: the code then meets one refusal and
// goes on with memory to spare, which is where a dropped failure shows.
void fail_once(long n);
// The allocations counted since the last fail_from or fail_once (a call's count, with n past it).
long counted();
// Counts one allocation of `size` bytes and tells whether it is to fail: the allocation functions
// the tests replace besides operator new (failing-malloc.cpp) ask it too.
bool allocation_fails(size_t size);
// Lets allocations succeed again; true when one was made to fail since fail_from.
bool stop();

// Runs `call` with allocations failing from the n-th on and gives its result; an exception that
// leaves `call` (crossing the C interface it calls) fails the test. `failed` tells whether an
// allocation was made to fail.
template <class Call>
auto during(long n, bool& failed, Call call) -> decltype(call())
{
    using Result = decltype(call());
    bool escaped = false;
    fail_from(n);
    if constexpr (std::is_void_v<Result>)
    {
        try
        {
            call();
        }
        catch (...)
        {
            escaped = true;
        }
        failed = stop();
        EXPECT_FALSE(escaped) << "an exception left the call with allocation " << n << " failing";
    }
    else
    {
        Result result{};
        try
        {
            result = call();
        }
        catch (...)
        {
            escaped = true;
        }
        failed = stop();
        EXPECT_FALSE(escaped) << "an exception left the call with allocation " << n << " failing";
        return result;
    }
}

// Runs scenario(n) for n = 1, 2, ... until a run in which nothing failed: the scenario prepares
// its objects, makes its call through during(n, failed, ...) and checks that the call either
// failed cleanly (its failure value, nothing changed) or did its whole work.
template <class Scenario>
void for_each_failure(Scenario scenario)
{
    bool failed = true;
    for (long n = 1; failed && !::testing::Test::HasFatalFailure(); ++n)
    {
        failed = false;
        scenario(n, failed);
    }
}

} // namespace FailingNew
