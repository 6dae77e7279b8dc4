/*
 * Launches programs through ProgramSpawn in a session of their own and gives each started child
 * one detached thread blocked in waitpid. That thread collects the exit status, so callers must
 * not wait on the returned id themselves.
 */
#include "platform/process/DetachedProgram.h"

#include "platform/process/ProgramSpawn.h"

#include <cerrno>
#include <sys/wait.h>
#include <thread>

namespace DetachedProgram
{
namespace
{
void reapDetachedChildWhenItExits (pid_t child)
{
    std::thread ([child]
                 {
                     int status = 0;
                     // Only an interrupted wait is repeated; any other error ends the thread.
                     while (::waitpid (child, &status, 0) < 0 && errno == EINTR)
                     {
                     }
                 })
        .detach();
}
} // namespace

pid_t start (const String& program, const StringArray& arguments, String* errorText)
{
    ProgramSpawn::Options options;
    options.newSession = true;
    const auto child = ProgramSpawn::start (program, arguments, options, errorText);
    if (child > 0)
        reapDetachedChildWhenItExits (child);
    return child;
}

bool openWithDesktopHandler (const File& fileOrFolder, String* errorText)
{
    // Tested first because xdg-open itself would start normally and fail later, where this caller
    // cannot see it.
    if (! fileOrFolder.exists())
    {
        if (errorText != nullptr)
            *errorText = "nothing to open at \"" + fileOrFolder.getFullPathName() + "\"";
        return false;
    }

    return start ("xdg-open", { fileOrFolder.getFullPathName() }, errorText) > 0;
}
} // namespace DetachedProgram
