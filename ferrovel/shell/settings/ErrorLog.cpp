#include "shell/settings/ErrorLog.h"

#include "shell/settings/AppFolders.h"

#include <mutex>

namespace
{
constexpr int64 maxInitialLogSize = 128 * 1024;

File getErrorLogFile()
{
    return File (getSettingFolderPath()).getChildFile ("ErrlogFerrovel.log");
}
} // namespace

void writeErrorLog (const String& message)
{
    // The logger trims by copying the file and replacing it; a second writer in between would
    // lose its entry, so one entry is written at a time.
    static std::mutex lock;
    const std::lock_guard<std::mutex> guard (lock);

    FileLogger logger (getErrorLogFile(), message, maxInitialLogSize);
}
