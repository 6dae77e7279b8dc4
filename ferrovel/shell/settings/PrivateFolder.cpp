/*
 * Makes folders that only the running user can enter and chooses the root for temporary files.
 * getPrivateTempRoot() takes an absolute TMPDIR or falls back on findPrivateUserFolder(), which
 * relies on createPrivateFolder(). The fallback is kept for the whole process under a mutex.
 */
#include "shell/settings/PrivateFolder.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
bool isOwnPrivateFolder (const char* path)
{
    struct stat info;

    // lstat looks at a link itself instead of following it, so a symbolic link to a folder is
    // refused here.
    if (lstat (path, &info) != 0 || ! S_ISDIR (info.st_mode) || info.st_uid != getuid())
        return false;

    // The mask includes the set-id and sticky bits, so 0755 and 01700 are both narrowed to 0700.
    if ((info.st_mode & 07777) != S_IRWXU && chmod (path, S_IRWXU) != 0)
        return false;

    return true;
}
} // namespace

bool createPrivateFolder (const File& folder)
{
    folder.getParentDirectory().createDirectory();

    const auto path = folder.getFullPathName();

    // An existing entry is no failure yet: the check below decides whether it is a folder of this
    // user.
    if (mkdir (path.toRawUTF8(), S_IRWXU) != 0 && errno != EEXIST)
        return false;

    return isOwnPrivateFolder (path.toRawUTF8());
}

File findPrivateUserFolder (const File& parent)
{
    const String baseName = "ferrovel-" + String ((int64) getuid());
    const auto usual = parent.getChildFile (baseName);

    if (createPrivateFolder (usual))
        return usual;

    // Someone else holds the usual name: take a fresh one that mkdtemp makes ours alone.
    parent.createDirectory();
    auto pattern = parent.getChildFile (baseName + "-XXXXXX").getFullPathName().toStdString();

    if (mkdtemp (pattern.data()) != nullptr)
        return File (String::fromUTF8 (pattern.c_str()));

    return usual;
}

File getPrivateTempRoot()
{
    const char* tmpDir = std::getenv ("TMPDIR");

    if (tmpDir != nullptr && File::isAbsolutePath (String::fromUTF8 (tmpDir)))
        return File (String::fromUTF8 (tmpDir));

    static std::mutex lock;
    static File chosen;
    const std::lock_guard<std::mutex> guard (lock);

    // Checked at each call, because the folder can be removed while the program runs; another is
    // then made or found.
    if (chosen == File() || ! isOwnPrivateFolder (chosen.getFullPathName().toRawUTF8()))
        chosen = findPrivateUserFolder (File ("/tmp"));

    return chosen;
}
