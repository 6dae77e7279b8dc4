#pragma once

#include <cfenv>

#if defined(__x86_64__)
 #include <xmmintrin.h>
#endif

/** Puts the floating-point environment back to its defaults before and after a call into a DSP
    library, so that neither side sees rounding modes, exception masks or exception flags the other
    left behind. Called around every block: the environment is read first (a few cycles) and only
    what differs is written back; the full reset (fesetenv, slow) runs only when a control setting
    changed. */
class ScopedFpuReset
{
public:
    ScopedFpuReset() { reset(); }
    ~ScopedFpuReset() { reset(); }

    ScopedFpuReset (const ScopedFpuReset&) = delete;
    ScopedFpuReset& operator= (const ScopedFpuReset&) = delete;

    static void reset()
    {
#if defined(__x86_64__)
        // The defaults of FE_DFL_ENV: x87 control word 0x037f, no x87 exception flags, and the SSE
        // control/status register at 0x1f80 (all masked, round to nearest, no flush to zero).
        constexpr unsigned int defaultCsr = 0x1f80, csrFlags = 0x3f;
        constexpr unsigned short defaultX87Control = 0x037f, x87Flags = 0x3f;
        unsigned short control = 0, status = 0;
        __asm__ volatile ("fnstcw %0" : "=m" (control));
        __asm__ volatile ("fnstsw %0" : "=m" (status));
        const unsigned int csr = _mm_getcsr();
        if (control == defaultX87Control && (status & x87Flags) == 0 && (csr & ~csrFlags) == defaultCsr)
        {
            if (csr != defaultCsr)
                _mm_setcsr (defaultCsr);   // only SSE exception flags were raised: clear them
            return;
        }
#endif
        std::fesetenv (FE_DFL_ENV);
    }
};
