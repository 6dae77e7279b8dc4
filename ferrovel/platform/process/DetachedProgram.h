#pragma once

#include <JuceHeader.h>

#include <sys/types.h>

/** Starts programs that live on their own: an installer, the desktop's handler of a document.

    The child leads a session of its own, so it outlives the application and is not ended with its
    terminal. While the application runs, a background waiter reaps the child when it exits, so none
    stays a zombie; once the application has ended, the system adopts it.

    Thread-safe: may be called from any thread. */
namespace DetachedProgram
{
/** Starts the program (looked for on PATH unless it holds a "/") with these arguments, never through
    a shell. The child's process id, or -1 when it could not be started (errorText says why). */
pid_t start (const String& program, const StringArray& arguments, String* errorText = nullptr);

/** Opens a file or folder with the desktop's handler for it ("xdg-open <path>"). False when the
    path does not exist or the handler could not be started; the handler's own failure to show
    the document is not seen here. */
bool openWithDesktopHandler (const File& fileOrFolder, String* errorText = nullptr);
} // namespace DetachedProgram
