/*
 * Checks that a ScopedFpuReset gives the code inside it the default floating-point environment and
 * leaves those defaults behind when it goes, whatever was changed in between. Each case puts a
 * guard around one change, or none, and asks atDefaults() before the change and again after the
 * guard has ended.
 */
#include <gtest/gtest.h>

#include "effects/FpuReset.h"

#include <cfenv>
#include <functional>

#if defined(__x86_64__)
 #include <xmmintrin.h>
#endif

namespace
{
/** True when the environment is FE_DFL_ENV's: rounding, masks, flags and (on x86-64) the SSE
    register as a whole. */
bool atDefaults()
{
    std::fenv_t now {}, defaults {};
    std::fegetenv (&now);
    const std::fenv_t saved = now;
    // Loading the defaults overwrites the state being judged, so that state must be back in place
    // before the rounding and flags are read below.
    std::fesetenv (FE_DFL_ENV);
    std::fegetenv (&defaults);
    std::fesetenv (&saved);
    bool same = std::fegetround() == FE_TONEAREST && std::fetestexcept (FE_ALL_EXCEPT) == 0;
#if defined(__x86_64__)
    // x87 and SSE have separate control registers, and the fldcw case changes only the x87 one, so
    // both are compared.
    same = same && _mm_getcsr() == defaults.__mxcsr && now.__control_word == defaults.__control_word;
#endif
    return same;
}
} // namespace

TEST (ScopedFpuReset, PutsBackWhatALibraryLeftAndKeepsTheDefaults)
{
    const struct
    {
        const char* left;
        std::function<void()> change;
    } cases[] = {
        { "nothing", [] {} },
        { "an exception flag", [] { std::feraiseexcept (FE_INEXACT | FE_UNDERFLOW); } },
        { "another rounding", [] { std::fesetround (FE_UPWARD); } },
#if defined(__x86_64__)
        { "flush to zero and denormals as zero", [] { _mm_setcsr (_mm_getcsr() | 0x8040); } },
        { "an unmasked exception", [] { _mm_setcsr (_mm_getcsr() & ~0x0200u); } },
        { "an x87 rounding", [] { unsigned short cw = 0; __asm__ volatile ("fnstcw %0" : "=m" (cw)); cw |= 0x0c00;
                                   __asm__ volatile ("fldcw %0" : : "m" (cw)); } },
#endif
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.left);
        {
            ScopedFpuReset guard;
            EXPECT_TRUE (atDefaults());   // the library starts from the defaults
            c.change();
        }
        EXPECT_TRUE (atDefaults());
        std::fesetenv (FE_DFL_ENV);
    }
}
