#pragma once

#include "shell/recorder/DevConnectionListener.h"
#include "shell/recorder/Win32MessageListener.h"

#include <JuceHeader.h>

/** Turns the system's device-change message into DevConnectionListener::devConnectionChanged.
    Every device change counts, also one that has nothing to do with a recorder. */
class DevConnection : public Win32MessageListener
{
public:
    /** Registers with the notification window, making it when needed. */
    explicit DevConnection (DevConnectionListener* listener);

    /** Unregisters, then deletes the notification window. */
    ~DevConnection() override;

    void handleWin32Message (unsigned message, WPARAM wParam, LPARAM lParam) override;

private:
    DevConnectionListener* listener;

    JUCE_DECLARE_NON_COPYABLE (DevConnection)
};
