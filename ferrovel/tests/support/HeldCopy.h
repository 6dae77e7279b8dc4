#pragma once

#include "platform/files/FileTransfer.h"

#include <atomic>

namespace FerrovelTest
{
/** A copy of one file that, once its bytes lie in its temporary, holds there until the worker says
    to stop (its keepGoing turns false) or a generous limit passes; the copy then stops as a stop
    request stops it, and must leave nothing behind. Install `function()` as a worker's copy
    function; `isHeld()` says when the temporary is there. */
class HeldCopy
{
public:
    auto function()
    {
        return [this] (const File& source, const File& destination, const FileTransfer::ChunkProgress& keepGoing)
        {
            return FileTransfer::copyToTemporary (source, destination, [this, &keepGoing] (int64 copied)
            {
                held = true;
                const auto end = Time::getMillisecondCounter() + 60000u;
                while (keepGoing (copied) && Time::getMillisecondCounter() < end)
                    Thread::sleep (2);
                held = false;
                return keepGoing (copied);
            });
        };
    }

    bool isHeld() const { return held; }

    /** Waits (bounded) until the copy holds in its temporary. */
    bool waitUntilHeld() const
    {
        const auto end = Time::getMillisecondCounter() + 60000u;
        while (! held && Time::getMillisecondCounter() < end)
            Thread::sleep (2);
        return held;
    }

private:
    std::atomic<bool> held { false };
};
} // namespace FerrovelTest
