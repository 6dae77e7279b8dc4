#pragma once

#include <JuceHeader.h>

namespace FerrovelTest
{
/** Runs the message loop until everything posted before this call was handled (the queue is
    first in, first out). Unlike a loop run for a fixed time, it does not end early on a busy
    machine; timers that have not fired yet are not waited for. Message thread only. */
inline void handlePostedMessages()
{
    bool reached = false;
    MessageManager::callAsync ([&reached] { reached = true; });
    while (! reached)
        MessageManager::getInstance()->runDispatchLoopUntil (5);
}
} // namespace FerrovelTest
