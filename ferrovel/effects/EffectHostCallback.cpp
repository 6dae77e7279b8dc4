/*
 * Answers an effect library's requests through one entry point: effectHostCallback hands the
 * opcode and pointer to answer, which returns a constant or an address, or copies a text into the
 * caller's buffer. Nothing is remembered between requests; the timer flag is separate state with
 * its own two functions.
 */
#include "effects/EffectHostCallback.h"

#include <atomic>
#include <cstring>

namespace
{
std::atomic<bool> timerResolutionRaised { false };

// The time information a library may ask for; this host never plays in time, so it stays zero.
struct alignas (8) TimeInformation
{
    unsigned char bytes[128];
};
const TimeInformation zeroTime {};

const char* const applicationName = "Ferrovel";

bool hostCanDo (const char* text)
{
    static const char* const abilities[] = { "supplyIdle", "sendVstEvents", "sendVstMidiEvent", "sendVstTimeInfo",
                                             "receiveVstEvents", "receiveVstMidiEvent", "supportShell", "shellCategory" };

    for (auto* ability : abilities)
        if (std::strcmp (text, ability) == 0)
            return true;

    return false;
}

intptr_t answer (int32_t opcode, void* ptr)
{
    switch (opcode)
    {
        case 1:  return 0x2400;
        // The address stays valid after the call because zeroTime has static storage.
        case 7:  return (intptr_t) &zeroTime;
        case 24:
        case 34: return 1;
        case 32:
        case 33:
            // The usual convention: the buffer holds 64 bytes.
            if (ptr != nullptr)
                copyEffectText ((char*) ptr, applicationName, 63);
            return 0;
        case 37: return ptr != nullptr && hostCanDo ((const char*) ptr) ? 1 : 0;
        default: return 0;
    }
}
} // namespace

intptr_t effectHostCallback (AEffect*, int32_t opcode, int32_t, intptr_t, void* ptr, float)
{
    // An exception must not unwind into the library that made the call, so it becomes 0, the same
    // answer an unknown opcode gets.
    try
    {
        return answer (opcode, ptr);
    }
    catch (...)
    {
        return 0;
    }
}

void raiseTimerResolutionOnce()
{
    timerResolutionRaised.store (true);
}

bool isTimerResolutionRaised()
{
    return timerResolutionRaised.load();
}
