#include "platform/files/LockFilePlacement.h"

#include "platform/files/LockFolderTurn.h"
#include "platform/files/LockTable.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace LockFilePlacement
{
namespace
{
constexpr mode_t lockFileMode = S_IRUSR | S_IWUSR;
constexpr int maxAsideNames = 100;
constexpr int maxTemporaryTries = 16;
constexpr auto temporaryInfix = ".new-";
constexpr size_t maxTemporarySuffixLength = 8; // a 32-bit number in hexadecimal

/** How long a start waits for what a link leads to: as long as for the folder's turn, and for the same
    reason. A target on a mount that has stopped answering (a network or FUSE mount whose server is
    gone) would otherwise keep the start waiting for good. */
constexpr auto linkLookLimit = std::chrono::milliseconds (LockFolderTurn::waitLimitMs);

/** How many times a start looks through a link that another one keeps changing before it gives up. */
constexpr int maxLinkLooks = 3;

/** Whether the status is that of a regular file of the running user, readable and writable by the
    user and writable by no one else: a file only this user's starts can lock or remove. */
bool isUsableLockFile (const struct stat& info)
{
    return S_ISREG (info.st_mode) && info.st_uid == ::getuid()
           && (info.st_mode & lockFileMode) == lockFileMode && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

enum class Attempt { taken, held, cannotTry };

/** Tries the exclusive lock on the open file without waiting. */
Attempt tryLock (int descriptor)
{
    int result;

    do
        result = ::flock (descriptor, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);

    if (result == 0)
        return Attempt::taken;

    return errno == EWOULDBLOCK ? Attempt::held : Attempt::cannotTry;
}

/** What stands at the lock's name, as far as the lock goes. */
enum class Found
{
    free,      ///< nothing, or nothing anyone holds: it may be replaced
    held,      ///< a file some process holds locked: a running copy's
    ours,      ///< a usable lock file, now locked by this start
    unknown,   ///< whether anyone holds it cannot be told, or it changed while it was looked at
    unfollowed ///< a link not yet followed: that is done outside the folder's turn
};

struct Finding
{
    Found found;
    int descriptor = -1; ///< open and locked when ours
};

/** Whether anyone holds the file, from the kernel's table of locks. */
Finding askTheTable (const struct stat& file)
{
    const auto locked = LockTable::isLocked (file.st_dev, file.st_ino);

    if (! locked.has_value())
        return { Found::unknown };

    return { *locked ? Found::held : Found::free };
}

/** The regular file described by standing, opened for reading only through name (through a link only
    with followLinks, else never) and never as a terminal or a FIFO (in case something else took its
    place meanwhile); its status once open goes to opened. -1 when that fails, errno saying why. */
int openStanding (int folder, const char* name, bool followLinks, const struct stat& standing, struct stat& opened)
{
    const int noFollow = followLinks ? 0 : O_NOFOLLOW;
    const int descriptor = ::openat (folder, name, O_RDONLY | noFollow | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);

    if (descriptor < 0)
        return -1;

    if (::fstat (descriptor, &opened) == 0 && S_ISREG (opened.st_mode) && opened.st_dev == standing.st_dev
        && opened.st_ino == standing.st_ino)
        return descriptor;

    ::close (descriptor);
    errno = ESTALE;
    return -1;
}

/** Whether anyone holds the regular file with status file, opened as descriptor (-1 with errno set
    when it could not be opened). A usable lock file whose lock is taken is kept when keepUsable;
    anything else is closed again, which lets go of a lock taken only to find out. */
Finding tryTheLockOf (int descriptor, const struct stat& file, bool keepUsable)
{
    // A file this user may not read: whoever holds it shows in the kernel's table.
    if (descriptor < 0)
        return errno == EACCES || errno == EPERM ? askTheTable (file) : Finding { Found::unknown };

    const auto attempt = tryLock (descriptor);

    if (attempt == Attempt::taken && keepUsable && isUsableLockFile (file))
        return { Found::ours, descriptor };

    ::close (descriptor);

    if (attempt == Attempt::held)
        return { Found::held };

    // Where the file system locks only through a descriptor open for writing, the table tells.
    return attempt == Attempt::taken ? Finding { Found::free } : askTheTable (file);
}

/** Why looking up a link's target fails when the link leads to nothing at all (a loop included). */
constexpr int leadingNowhere[] { ENOENT, ENOTDIR, ELOOP, ENAMETOOLONG };

bool leadsNowhere (int lookUpError)
{
    return std::find (std::begin (leadingNowhere), std::end (leadingNowhere), lookUpError) != std::end (leadingNowhere);
}

/** Whether a running copy holds what the link text leads to, read from a link in the folder (through
    further links or not): its file may have been moved elsewhere and linked to, and is then still its
    lock. The text is followed only to look at the target and to test its lock through a descriptor
    open for reading; the target is never kept open, locked or changed. A link that leads nowhere or
    to something other than a regular file is free; one whose target cannot be looked at is unknown. */
Finding tryWhatALinkLeadsTo (int folder, const char* linkText)
{
    struct stat target;

    if (::fstatat (folder, linkText, &target, 0) != 0)
        return { leadsNowhere (errno) ? Found::free : Found::unknown };

    if (! S_ISREG (target.st_mode))
        return { Found::free };

    struct stat opened = target;
    return tryTheLockOf (openStanding (folder, linkText, true, target, opened), opened, false);
}

/** What the link at name says, or nothing when no link can be read there. */
std::optional<std::string> linkTextAt (int folder, const char* name)
{
    char text[PATH_MAX];
    const auto length = ::readlinkat (folder, name, text, sizeof (text));

    if (length < 0 || (size_t) length >= sizeof (text))
        return {};

    return std::string (text, (size_t) length);
}

/** A link's text and what following it found. */
struct LinkLook
{
    std::string text;
    Finding finding;
};

/** The answer of a look that runs on a thread of its own, shared with that thread. */
struct PendingLook
{
    std::mutex mutex;
    std::condition_variable answered;
    std::optional<Finding> finding;
};

/** Follows the link text on a thread of its own and waits for what it finds up to linkLookLimit:
    unknown when the answer does not come (the target lies on a mount that has stopped answering). A
    call blocked in the kernel cannot be called off, so such a thread is left to end by itself, with
    a descriptor of the folder of its own; it finds nothing it could keep, and its answer is dropped. */
Finding followWithinLimit (int folder, const std::string& linkText)
{
    const int ownFolder = ::openat (folder, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);

    if (ownFolder < 0)
        return { Found::unknown };

    const auto pending = std::make_shared<PendingLook>();

    try
    {
        std::thread ([pending, ownFolder, linkText]
        {
            const auto finding = tryWhatALinkLeadsTo (ownFolder, linkText.c_str());
            ::close (ownFolder);
            const std::lock_guard<std::mutex> lock (pending->mutex);
            pending->finding = finding;
            pending->answered.notify_all();
        }).detach();
    }
    catch (const std::system_error&)
    {
        ::close (ownFolder);
        return { Found::unknown };
    }

    std::unique_lock<std::mutex> lock (pending->mutex);
    pending->answered.wait_for (lock, linkLookLimit, [&] { return pending->finding.has_value(); });
    return pending->finding.value_or (Finding { Found::unknown });
}

/** Looks through the link at name, without the folder's turn: following it may take long (see
    followWithinLimit), and a start that waits for it must not keep the later ones waiting. Nothing
    when no link stands there now. */
std::optional<LinkLook> lookThroughTheLinkAt (int folder, const char* name)
{
    auto text = linkTextAt (folder, name);

    if (! text.has_value())
        return {};

    const auto finding = followWithinLimit (folder, *text);
    return LinkLook { std::move (*text), finding };
}

/** What looked, taken before the folder's turn, found when the link at name still says the same
    (it then leads where it led when it was looked through); unfollowed otherwise. */
Finding whatTheLookFound (int folder, const char* name, const std::optional<LinkLook>& looked)
{
    const auto text = linkTextAt (folder, name);

    if (! text.has_value())
        return { Found::unknown };

    return looked.has_value() && looked->text == *text ? looked->finding : Finding { Found::unfollowed };
}

/** Tries the lock on what stands at name. A copy only ever locks a regular file, so nothing else can
    be a running copy's, except through a link, which counts as what looked found through it. A
    usable lock file whose lock is taken is kept; an unusable one is let go. */
Finding tryWhatStands (int folder, const char* name, const std::optional<LinkLook>& looked)
{
    struct stat standing;

    if (::fstatat (folder, name, &standing, AT_SYMLINK_NOFOLLOW) != 0)
        return { errno == ENOENT ? Found::free : Found::unknown };

    if (S_ISLNK (standing.st_mode))
        return whatTheLookFound (folder, name, looked);

    if (! S_ISREG (standing.st_mode))
        return { Found::free };

    struct stat opened = standing;
    return tryTheLockOf (openStanding (folder, name, false, standing, opened), opened, true);
}

std::string temporaryPrefix (const char* name) { return std::string (name) + temporaryInfix; }

/** Whether entry is a temporary's name: the prefix, then the hexadecimal digits of a suffix. */
bool isTemporaryName (std::string_view entry, const std::string& prefix)
{
    if (entry.size() <= prefix.size() || entry.size() > prefix.size() + maxTemporarySuffixLength
        || entry.substr (0, prefix.size()) != prefix)
        return false;

    const auto suffix = entry.substr (prefix.size());
    return std::all_of (suffix.begin(), suffix.end(), [] (char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

/** The names of the temporaries in the folder: regular files of the running user named as this
    placement names them. */
std::vector<std::string> findTemporaries (int folder, const char* name)
{
    std::vector<std::string> found;
    const int listing = ::openat (folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* entries = listing >= 0 ? ::fdopendir (listing) : nullptr;

    if (entries == nullptr)
    {
        if (listing >= 0)
            ::close (listing);
        return found;
    }

    const auto prefix = temporaryPrefix (name);
    struct stat info;

    while (const auto* entry = ::readdir (entries))
        if (isTemporaryName (entry->d_name, prefix) && ::fstatat (folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISREG (info.st_mode) && info.st_uid == ::getuid())
            found.emplace_back (entry->d_name);

    ::closedir (entries);
    return found;
}

/** Removes what starts ended between making a temporary and renaming it left behind. Only while the
    folder's turn is held: no other start is making one then. */
void removeLeftovers (int folder, const char* name)
{
    for (const auto& leftover : findTemporaries (folder, name))
        ::unlinkat (folder, leftover.c_str(), 0);
}

/** Clears a folder standing at name: removed when empty, else renamed aside (never replacing
    anything). False when it stays. */
bool clearFolderAt (int folder, const char* name)
{
    if (::unlinkat (folder, name, AT_REMOVEDIR) == 0)
        return true;

    if (errno != ENOTEMPTY && errno != EEXIST)
        return false;

    for (int i = 1; i <= maxAsideNames; ++i)
    {
        const auto aside = std::string (name) + ".aside" + (i > 1 ? "-" + std::to_string (i) : std::string());

        if (::renameat2 (folder, name, folder, aside.c_str(), RENAME_NOREPLACE) == 0)
            return true;

        if (errno != EEXIST)
            return false;
    }

    return false;
}

/** Makes the temporary the user's to read and write (the process's umask may have taken bits away),
    locks it and renames it into place. */
Outcome lockAndRename (int folder, int descriptor, const std::string& temporary, const char* name)
{
    if (::fchmod (descriptor, lockFileMode) != 0)
        return Outcome::notPlaced;

    if (tryLock (descriptor) != Attempt::taken)
        return Outcome::notLockable;

    return ::renameat (folder, temporary.c_str(), folder, name) == 0 ? Outcome::locked : Outcome::notPlaced;
}

/** A fresh lock file, locked, put in place of whatever stands at name (a folder having been cleared
    first); leaves nothing new behind when that fails. */
Result putFreshFile (int folder, const char* name)
{
    struct stat atName;

    if (::fstatat (folder, name, &atName, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR (atName.st_mode)
        && ! clearFolderAt (folder, name))
        return { Outcome::notPlaced };

    for (int attempt = 0; attempt < maxTemporaryTries; ++attempt)
    {
        const auto temporary = temporaryPrefix (name) + String::toHexString (Random::getSystemRandom().nextInt()).toStdString();
        const int descriptor = ::openat (folder, temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, lockFileMode);

        if (descriptor < 0 && errno == EEXIST)
            continue;

        if (descriptor < 0)
            return { Outcome::notPlaced };

        const auto outcome = lockAndRename (folder, descriptor, temporary, name);

        if (outcome == Outcome::locked)
            return { outcome, descriptor };

        ::unlinkat (folder, temporary.c_str(), 0);
        ::close (descriptor);
        return { outcome };
    }

    return { Outcome::notPlaced };
}

/** Checks what stands at name and acts on it in the folder's turn; nothing when it is a link that
    looked has not followed (the caller follows it outside the turn, then comes again). */
std::optional<Result> placeInTurn (int folder, const char* name, const std::optional<LinkLook>& looked)
{
    const LockFolderTurn turn (folder);

    if (turn.getState() == LockFolderTurn::State::keptWaiting)
        return Result { Outcome::folderBusy };

    // Without turns (a file system that locks no folders) a leftover cannot be told from a file that
    // another start is making.
    if (turn.getState() == LockFolderTurn::State::held)
        removeLeftovers (folder, name);

    const auto finding = tryWhatStands (folder, name, looked);

    switch (finding.found)
    {
        case Found::ours:       return Result { Outcome::locked, finding.descriptor };
        case Found::held:       return Result { Outcome::heldElsewhere };
        case Found::unknown:    return Result { Outcome::notPlaced };
        case Found::unfollowed: return {};
        case Found::free:       break;
    }

    return putFreshFile (folder, name);
}
} // namespace

Result lockOrReplace (int folderDescriptor, const char* name)
{
    std::optional<LinkLook> looked;

    for (int look = 0; look <= maxLinkLooks; ++look)
    {
        if (look > 0)
            looked = lookThroughTheLinkAt (folderDescriptor, name);

        if (const auto result = placeInTurn (folderDescriptor, name, looked))
            return *result;
    }

    return { Outcome::notPlaced };
}
} // namespace LockFilePlacement
