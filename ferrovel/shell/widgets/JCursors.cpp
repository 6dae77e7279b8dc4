/*
 * Makes the shared cursors on first request and deletes them on demand.
 */
#include "shell/widgets/JCursors.h"

#include <BinaryData.h>

namespace
{
CriticalSection cursorsLock;
JCursors* volatile cursorsInstance = nullptr;
} // namespace

JCursors::JCursors()
    : normalCursor (MouseCursor::NormalCursor),
      notAllowedCursor (ImageCache::getFromMemory (BinaryData::cursor_not_allowed_gif,
                                                   BinaryData::cursor_not_allowed_gifSize), 0, 0)
{
}

JCursors* JCursors::getInstance()
{
    if (cursorsInstance == nullptr)
    {
        const ScopedLock lock (cursorsLock);
        // Another thread may have made the instance while this one waited for the lock.
        if (cursorsInstance == nullptr)
            cursorsInstance = new JCursors();
    }
    return cursorsInstance;
}

void JCursors::deleteInstance()
{
    const ScopedLock lock (cursorsLock);
    delete cursorsInstance;
    // The next getInstance() makes a new one; pointers handed out earlier are no longer valid.
    cursorsInstance = nullptr;
}
