#pragma once

#include "effects/EffectFramework.h"

/** What the application answers to the requests of a DSP library's effect. Keeps no state. */
intptr_t effectHostCallback (AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);

/** Raises the timer resolution the first time a DSP library is loaded (nothing to do on this
    platform beyond recording it); never lowered. */
void raiseTimerResolutionOnce();
bool isTimerResolutionRaised();
