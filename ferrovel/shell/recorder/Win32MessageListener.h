#pragma once

#include <cstdint>

// The parameter words of a system message, pointer-sized as on the system that defined them.
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;

/** The system's message that devices came or went. */
constexpr unsigned WM_DEVICECHANGE = 0x219;

/** Receives the messages that the notification window gets from the system. */
class Win32MessageListener
{
public:
    virtual void handleWin32Message (unsigned message, WPARAM wParam, LPARAM lParam) = 0;
    virtual ~Win32MessageListener() = default;
};
