/*
 * Announces the program to the application; the header number must equal the one in Pipe, or the
 * message is not delivered.
 */
#include "progress/program/ProgressClient.h"

ProgressClient::ProgressClient() : InterprocessConnection (true, 0xf2b49e2c) {}

ProgressClient::~ProgressClient()
{
    disconnect();
}

bool ProgressClient::connectAndAnnounce (const String& pipePath, int timeoutMs)
{
    if (! connectToPipe (pipePath, timeoutMs))
        return false;

    static constexpr char connectText[] = "Connect";
    // Seven bytes, without the terminating zero.
    return sendMessage (MemoryBlock (connectText, sizeof (connectText) - 1));
}
