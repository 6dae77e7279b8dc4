#pragma once

#include <cfenv>

/** Puts the floating-point environment back to its defaults before and after a call into a DSP
    library, so that neither side sees rounding modes or exception masks the other left behind. */
class ScopedFpuReset
{
public:
    ScopedFpuReset() { std::fesetenv (FE_DFL_ENV); }
    ~ScopedFpuReset() { std::fesetenv (FE_DFL_ENV); }

    ScopedFpuReset (const ScopedFpuReset&) = delete;
    ScopedFpuReset& operator= (const ScopedFpuReset&) = delete;
};
