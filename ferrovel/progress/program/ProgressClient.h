#pragma once

#include <JuceHeader.h>

/** The progress program's end of the pipe: the client end of JUCE's pipe at the path the application
    made, over which it sends one framed "Connect". It reads nothing. Message thread only. */
class ProgressClient : public InterprocessConnection
{
public:
    ProgressClient();
    ~ProgressClient() override;

    /** Connects to the pipe at this path and sends "Connect"; false when either fails. */
    bool connectAndAnnounce (const String& pipePath, int timeoutMs);

    void connectionMade() override {}
    void connectionLost() override {}
    void messageReceived (const MemoryBlock&) override {}

    JUCE_DECLARE_NON_COPYABLE (ProgressClient)
};
