#include "app/UnsafeLockFolderMessage.h"
#include "app/UserInstanceLock.h"
#include "shell/dialogs/ModalDialog.h"
#include "shell/l10n/LocalizeManager.h"
#include "platform/files/LockFolderTurn.h"
#include "support/StalledMount.h"
#include "support/StoppedLockFolderHolder.h"
#include "support/ScopedNoPermissionOverride.h"
#include "support/TestEnvironment.h"
#include "support/UnixSocketFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace UserInstanceLockTests
{
using FerrovelTest::ScopedNoPermissionOverride;

/** Sets an environment variable for as long as it lives. */
class ScopedVariable
{
public:
    ScopedVariable (const char* nameToSet, const String& value) : name (nameToSet)
    {
        const char* old = std::getenv (name);
        hadValue = old != nullptr;
        previous = hadValue ? String::fromUTF8 (old) : String();
        setenv (name, value.toRawUTF8(), 1);
    }

    ~ScopedVariable()
    {
        if (hadValue)
            setenv (name, previous.toRawUTF8(), 1);
        else
            unsetenv (name);
    }

private:
    const char* name;
    String previous;
    bool hadValue = false;
};

File scratch (const String& name) { return FerrovelTest::TestEnvironment::get().makeScratchFolder (name); }

/** Another user of the machine for as long as it lives: a home and a runtime folder of their own. */
class OtherUser
{
public:
    OtherUser()
        : root (scratch ("other-user")),
          home (root.getFullPathName() + "/home"), runtime (root.getFullPathName() + "/run"),
          homeVariable ("HOME", home), runtimeVariable ("XDG_RUNTIME_DIR", runtime)
    {
        File (home).createDirectory();
        ::mkdir (runtime.toRawUTF8(), S_IRWXU);
    }

private:
    File root;
    String home, runtime;
    ScopedVariable homeVariable, runtimeVariable;
};

TEST (UserInstanceLock, OneHolderPerUserWhateverTheTemporaryFolderAndFreeAgainOnceItEnds)
{
    auto first = std::make_unique<UserInstanceLock>();
    EXPECT_TRUE (first->isFirstInstance());
    EXPECT_TRUE (UserInstanceLock::getLockFile().existsAsFile());

    {
        // The same user with another temporary folder is still the same user.
        const ScopedVariable otherTemp ("TMPDIR", scratch ("second-tmp").getFullPathName());
        const UserInstanceLock second;
        EXPECT_FALSE (second.isFirstInstance());
    }

    {
        const OtherUser otherUser;
        const UserInstanceLock theirs;
        EXPECT_TRUE (theirs.isFirstInstance());
    }

    first.reset();
    const UserInstanceLock again;
    EXPECT_TRUE (again.isFirstInstance());
}

// A start from the desktop has a runtime folder, one from a terminal or a service may have none or
// another: every start of the user meets the same lock all the same.
TEST (UserInstanceLock, StartsWithAndWithoutARuntimeFolderMeetTheSameLock)
{
    const OtherUser user;
    const auto runtime = String (std::getenv ("XDG_RUNTIME_DIR"));
    const auto otherRuntime = scratch ("another-runtime");
    ASSERT_EQ (0, ::chmod (otherRuntime.getFullPathName().toRawUTF8(), S_IRWXU));

    struct Case { const char* what; String firstRuntime, secondRuntime; };
    const Case cases[] { { "with, then without", runtime, {} },
                         { "without, then with", {}, runtime },
                         { "with two different ones", runtime, otherRuntime.getFullPathName() } };

    const auto startWith = [] (const String& runtimeFolder)
    {
        if (runtimeFolder.isEmpty())
            unsetenv ("XDG_RUNTIME_DIR");
        else
            setenv ("XDG_RUNTIME_DIR", runtimeFolder.toRawUTF8(), 1);
        return std::make_unique<UserInstanceLock>();
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto first = startWith (c.firstRuntime);
        EXPECT_TRUE (first->isFirstInstance());
        const auto second = startWith (c.secondRuntime);
        EXPECT_FALSE (second->isFirstInstance());
    }

    const auto inHome = File::getSpecialLocation (File::userHomeDirectory).getChildFile (".local/state/Ferrovel/Ferrovel.lock");
    EXPECT_EQ (inHome, UserInstanceLock::getLockFile());
    EXPECT_TRUE (UserInstanceLock::isFolderOfUserAlone (inHome.getParentDirectory()));
    EXPECT_FALSE (File (runtime).getChildFile ("Ferrovel.lock").exists());
}

// A folder that others can write into, or that is not the user's own, is passed over: whoever
// made it first cannot hold or remove the lock of this user. (Owners other than the user can only
// be made by the superuser; the rest of the case runs for anyone.)
TEST (UserInstanceLock, ASquattedFolderIsPassedOverAndTheLockStillHolds)
{
    const OtherUser user;
    const auto squatted = scratch ("squatted");
    const auto homeFolder = File::getSpecialLocation (File::userHomeDirectory).getChildFile (".local/state/Ferrovel");

    struct Squat { const char* what; mode_t mode; bool otherOwner; };
    const Squat squats[] = { { "open to all", 0777, false }, { "open to the group", 0770, false },
                             { "another user's", 0700, true } };

    for (const auto& squat : squats)
    {
        SCOPED_TRACE (squat.what);
        if (squat.otherOwner && ::getuid() != 0)
            continue;

        ASSERT_EQ (0, ::chmod (squatted.getFullPathName().toRawUTF8(), squat.mode));
        ASSERT_EQ (0, ::chown (squatted.getFullPathName().toRawUTF8(), squat.otherOwner ? 65534 : ::getuid(), (gid_t) -1));
        const ScopedVariable runtime ("XDG_RUNTIME_DIR", squatted.getFullPathName());

        EXPECT_FALSE (UserInstanceLock::isFolderOfUserAlone (squatted));
        EXPECT_EQ (homeFolder.getChildFile ("Ferrovel.lock"), UserInstanceLock::getLockFile());

        const UserInstanceLock first;
        EXPECT_TRUE (first.isFirstInstance());
        const UserInstanceLock second;
        EXPECT_FALSE (second.isFirstInstance());
        EXPECT_FALSE (squatted.getChildFile ("Ferrovel.lock").exists());
    }

}

// When the lock folder itself is not the user's alone (or cannot be made), no lock can be had: the
// start is told so, rather than running unlocked beside a copy that took its lock in that folder.
TEST (UserInstanceLock, AnUnsafeLockFolderGivesNoLockAndAMessageNamingIt)
{
    const OtherUser user;
    const auto folder = UserInstanceLock::getLockFolder();
    const auto elsewhere = scratch ("lock-elsewhere");
    const auto path = folder.getFullPathName();

    struct Unsafe { const char* what; std::function<bool()> make; bool needsSuperuser; };
    const Unsafe cases[] {
        { "open to all", [&] { return folder.createDirectory() && ::chmod (path.toRawUTF8(), 0777) == 0; }, false },
        { "open to the group", [&] { return folder.createDirectory() && ::chmod (path.toRawUTF8(), 0770) == 0; }, false },
        { "another user's", [&] { return folder.createDirectory() && ::chown (path.toRawUTF8(), 65534, (gid_t) -1) == 0; }, true },
        { "a link to a folder of the user's own", [&] { return folder.getParentDirectory().createDirectory() && elsewhere.createSymbolicLink (folder, true); }, false },
        { "cannot be made", [&] { return folder.getParentDirectory().createDirectory() && folder.replaceWithText ("a file"); }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        if (c.needsSuperuser && ::getuid() != 0)
            continue;

        ASSERT_TRUE (folder.getParentDirectory().deleteRecursively (false));
        ASSERT_TRUE (c.make());

        const UserInstanceLock lock;
        EXPECT_FALSE (lock.hasSafeFolder());
        EXPECT_FALSE (folder.getChildFile ("Ferrovel.lock").exists());
        EXPECT_FALSE (elsewhere.getChildFile ("Ferrovel.lock").exists());

        StringArray messages, titles;
        setModalDialogResponder ([&] (const String& message, const String& title, ModalDialogType type)
        {
            messages.add (message);
            titles.add (title);
            EXPECT_EQ (okBox, type);
            return 1;
        });
        UnsafeLockFolderMessage::show (UserInstanceLock::getLockFolder());
        setModalDialogResponder (nullptr);

        ASSERT_EQ (1, messages.size());
        EXPECT_TRUE (messages[0].contains (path)) << messages[0];
        EXPECT_TRUE (messages[0].startsWith (LocalizeManager::getInstance()->getMessage ("Other/Dialog/ErrInstanceLockFolder")));
        EXPECT_EQ (String ("Ferrovel"), titles[0]);
    }

    // Made anew for the user alone, the lock holds.
    ASSERT_TRUE (folder.getParentDirectory().deleteRecursively (false));
    const UserInstanceLock first;
    EXPECT_TRUE (first.hasSafeFolder());
    EXPECT_TRUE (first.isFirstInstance());
    EXPECT_FALSE (UserInstanceLock().isFirstInstance());
}

TEST (UserInstanceLock, AProgramStartedByTheHolderDoesNotKeepTheLock)
{
    auto holder = std::make_unique<UserInstanceLock>();
    ASSERT_TRUE (holder->isFirstInstance());

    // The child says so once it runs its own program: what it inherited up to then is settled.
    ChildProcess child;
    ASSERT_TRUE (child.start (StringArray { "/bin/sh", "-c", "echo running; exec sleep 60" }));
    char said[8] = {};
    ASSERT_EQ (7, child.readProcessOutput (said, 7));
    holder.reset();

    const UserInstanceLock next;
    EXPECT_TRUE (next.isFirstInstance());
    child.kill();
}

/** The names of what lies directly in the folder, sorted. */
StringArray childNames (const File& folder)
{
    StringArray names;
    for (const auto& child : folder.findChildFiles (File::findFilesAndDirectories, false, "*"))
        names.add (child.getFileName());
    names.sort (false);
    return names;
}

/** What lies at a path, seen without following a link. */
struct stat statusAt (const File& file)
{
    struct stat info {};
    ::lstat (file.getFullPathName().toRawUTF8(), &info);
    return info;
}

// Whatever stands at the lock's name in the user's own lock folder, the start puts a lock file of its
// own there and takes a real lock on it, which a second start then finds taken. The target of a link
// is never touched, and a folder with something in it is kept, renamed aside.
TEST (UserInstanceLock, WhateverStandsAtTheLocksNameAStartLocksAFileOfItsOwn)
{
    const OtherUser user;
    const auto lockFile = UserInstanceLock::getLockFile();
    const auto path = lockFile.getFullPathName();
    const auto target = scratch ("lock-target").getChildFile ("file");
    const auto aside = lockFile.getSiblingFile ("Ferrovel.lock.aside");

    struct Case { const char* what; std::function<bool()> make; bool needsSuperuser; bool putAside = false; };
    const Case cases[] {
        { "a link to a file", [&] { return target.replaceWithText ("not a lock") && target.createSymbolicLink (lockFile, true); }, false },
        { "a dangling link", [&] { return target.deleteFile() && target.createSymbolicLink (lockFile, true); }, false },
        { "an empty folder", [&] { return lockFile.createDirectory(); }, false },
        { "a folder with something in it", [&] { return lockFile.createDirectory() && lockFile.getChildFile ("kept").replaceWithText ("kept"); }, false, true },
        { "a read-only file", [&] { return lockFile.replaceWithText ("") && ::chmod (path.toRawUTF8(), 0400) == 0; }, false },
        { "a file others can write", [&] { return lockFile.replaceWithText ("") && ::chmod (path.toRawUTF8(), 0666) == 0; }, false },
        { "a FIFO", [&] { return ::mkfifo (path.toRawUTF8(), 0600) == 0; }, false },
        { "a file of another owner", [&] { return lockFile.replaceWithText ("") && ::chown (path.toRawUTF8(), 65534, (gid_t) -1) == 0; }, true },
        { "a socket", [&] { return FerrovelTest::makeSocket (lockFile); }, false },
        { "a link to a folder", [&] { return target.getParentDirectory().createSymbolicLink (lockFile, true); }, false },
        { "a device", [&] { return ::mknod (path.toRawUTF8(), S_IFCHR | 0600, makedev (1, 3)) == 0; }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        if (c.needsSuperuser && ::getuid() != 0)
            continue;

        ASSERT_TRUE (lockFile.getParentDirectory().deleteRecursively (false));
        ASSERT_TRUE (lockFile.getParentDirectory().createDirectory());
        ASSERT_EQ (0, ::chmod (lockFile.getParentDirectory().getFullPathName().toRawUTF8(), S_IRWXU));
        ASSERT_TRUE (c.make());

        {
            const UserInstanceLock first;
            EXPECT_TRUE (first.hasSafeFolder());
            EXPECT_TRUE (first.hasLockFile());
            EXPECT_TRUE (first.isFirstInstance());

            const auto status = statusAt (lockFile);
            EXPECT_TRUE (S_ISREG (status.st_mode));
            EXPECT_EQ (::getuid(), status.st_uid);
            EXPECT_EQ ((mode_t) 0600, status.st_mode & 07777);

            const UserInstanceLock second;
            EXPECT_TRUE (second.hasLockFile());
            EXPECT_FALSE (second.isFirstInstance());
        }

        // Free again once the holder has gone; nothing left beside it but what was put aside.
        EXPECT_TRUE (UserInstanceLock().isFirstInstance());
        auto names = childNames (lockFile.getParentDirectory());
        names.removeString (aside.getFileName());
        EXPECT_EQ (StringArray ("Ferrovel.lock"), names);
        EXPECT_EQ (c.putAside, aside.isDirectory());
        if (c.putAside)
            EXPECT_EQ (String ("kept"), aside.getChildFile ("kept").loadFileAsString());
    }

    EXPECT_FALSE (target.exists()) << "the dangling link's target was made";

    // The link's target kept its text (made again: the dangling case removed it on purpose).
    ASSERT_TRUE (lockFile.getParentDirectory().deleteRecursively (false) && lockFile.getParentDirectory().createDirectory());
    ASSERT_TRUE (target.replaceWithText ("not a lock") && target.createSymbolicLink (lockFile, true));
    const UserInstanceLock holder;
    EXPECT_TRUE (holder.isFirstInstance());
    EXPECT_EQ (String ("not a lock"), target.loadFileAsString());
    EXPECT_FALSE (target.isSymbolicLink());
}

// Where no lock file can be put in place (here a lock folder the user made read-only), the start has
// no lock, touches nothing, and is told so in a box naming the lock file.
TEST (UserInstanceLock, ALockFileThatCannotBePutInPlaceGivesNoLockAndAMessageNamingIt)
{
    const OtherUser user;
    const auto lockFile = UserInstanceLock::getLockFile();
    const auto folder = lockFile.getParentDirectory();
    const auto target = scratch ("lock-target").getChildFile ("file");

    struct Case { const char* what; std::function<bool()> make; };
    const Case cases[] {
        { "nothing", [] { return true; } },
        { "a link to a file", [&] { return target.replaceWithText ("not a lock") && target.createSymbolicLink (lockFile, true); } },
        { "a folder with something in it", [&] { return lockFile.createDirectory() && lockFile.getChildFile ("kept").replaceWithText ("kept"); } },
        { "a read-only file", [&] { return lockFile.replaceWithText ("") && ::chmod (lockFile.getFullPathName().toRawUTF8(), 0400) == 0; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (folder.deleteRecursively (false) && folder.createDirectory());
        ASSERT_TRUE (c.make());
        const auto before = folder.findChildFiles (File::findFilesAndDirectories, true, "*").size();
        ASSERT_EQ (0, ::chmod (folder.getFullPathName().toRawUTF8(), S_IRUSR | S_IXUSR));

        {
            const ScopedNoPermissionOverride asAUser;
            const UserInstanceLock lock;
            EXPECT_TRUE (lock.hasSafeFolder());
            EXPECT_FALSE (lock.hasLockFile());
            EXPECT_FALSE (lock.isFirstInstance());
        }

        ASSERT_EQ (0, ::chmod (folder.getFullPathName().toRawUTF8(), S_IRWXU));
        EXPECT_EQ (before, folder.findChildFiles (File::findFilesAndDirectories, true, "*").size());
        if (target.exists())
            EXPECT_EQ (String ("not a lock"), target.loadFileAsString());

        StringArray messages;
        setModalDialogResponder ([&] (const String& message, const String& title, ModalDialogType type)
        {
            messages.add (message);
            EXPECT_EQ (String ("Ferrovel"), title);
            EXPECT_EQ (okBox, type);
            return 1;
        });
        UnsafeLockFolderMessage::showLockFile (lockFile);
        setModalDialogResponder (nullptr);

        ASSERT_EQ (1, messages.size());
        EXPECT_TRUE (messages[0].startsWith (LocalizeManager::getInstance()->getMessage ("Other/Dialog/ErrInstanceLockFile")));
        EXPECT_TRUE (messages[0].endsWith ("\n" + lockFile.getFullPathName())) << messages[0];
    }
}
/** What lies directly in the folder, by name, sorted and joined by blanks (as a failure shows it). */
std::string listed (const File& folder) { return childNames (folder).joinIntoString (" ").toStdString(); }

/** A start as a user other than the superuser makes it: without the power to pass over permissions. */
std::unique_ptr<UserInstanceLock> startAsAUser()
{
    const ScopedNoPermissionOverride asAUser;
    return std::make_unique<UserInstanceLock>();
}

/** The lock folder made afresh, for the user alone. */
void makeEmptyLockFolder()
{
    const auto folder = UserInstanceLock::getLockFolder();
    ASSERT_TRUE (folder.deleteRecursively (false) && folder.createDirectory());
    ASSERT_EQ (0, ::chmod (folder.getFullPathName().toRawUTF8(), S_IRWXU));
}

// Whatever a running copy's lock file becomes while it runs (read-only, unreadable, open to others,
// another user's), a later start finds it held: it leaves the file as it is and does not run. Only
// once the copy has ended is the file replaced by a fresh one. Files the start may not even open are
// found held all the same.
TEST (UserInstanceLock, ARunningCopysFileIsNeverReplacedWhateverItBecomes)
{
    const OtherUser user;
    const auto lockFile = UserInstanceLock::getLockFile();
    const auto path = lockFile.getFullPathName();
    const auto change = [&] (mode_t mode, uid_t owner)
    {
        return ::chmod (path.toRawUTF8(), mode) == 0 && ::chown (path.toRawUTF8(), owner, (gid_t) -1) == 0;
    };
    const uid_t self = ::getuid(), someoneElse = 65534;

    struct Case { const char* what; mode_t mode; uid_t owner; };
    const Case cases[] {
        { "made read-only (0444)", 0444, self },
        { "made read-only for the user (0400)", 0400, self },
        { "made unreadable (0000)", 0000, self },
        { "opened to others (0666)", 0666, self },
        { "given to another owner, still readable (0644)", 0644, someoneElse },
        { "given to another owner, unreadable (0600)", 0600, someoneElse },
    };

    StringArray notRun;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        if (c.owner != self && self != 0)
        {
            notRun.add (c.what);
            continue;
        }

        makeEmptyLockFolder();
        auto running = std::make_unique<UserInstanceLock>();
        ASSERT_TRUE (running->isFirstInstance());
        ASSERT_TRUE (change (c.mode, c.owner));
        const auto changed = statusAt (lockFile);

        const auto later = startAsAUser();
        EXPECT_TRUE (later->hasLockFile());
        EXPECT_FALSE (later->isFirstInstance());

        const auto now = statusAt (lockFile);
        EXPECT_EQ (changed.st_ino, now.st_ino) << "the running copy's file was replaced";
        EXPECT_EQ (changed.st_mode, now.st_mode);
        EXPECT_EQ (changed.st_uid, now.st_uid);
        EXPECT_EQ ("Ferrovel.lock", listed (lockFile.getParentDirectory()));

        // Once the copy has ended, the file no one holds is replaced by a fresh lock file.
        running.reset();
        const auto next = startAsAUser();
        EXPECT_TRUE (next->isFirstInstance());
        const auto fresh = statusAt (lockFile);
        EXPECT_NE (changed.st_ino, fresh.st_ino);
        EXPECT_EQ ((mode_t) 0600, fresh.st_mode & 07777);
        EXPECT_EQ (self, fresh.st_uid);
    }

    if (! notRun.isEmpty())
        GTEST_SKIP() << "Giving a file to another owner needs the superuser; not run: " << notRun.joinIntoString ("; ");
}

/** What lies at a link and what it leads to, as a check compares them before and after a start. */
struct LinkAndTarget
{
    ino_t link, target;
    String linkText;
    mode_t targetMode;

    explicit LinkAndTarget (const File& linkFile, const File& targetFile)
        : link (statusAt (linkFile).st_ino), target (statusAt (targetFile).st_ino),
          linkText (linkFile.getNativeLinkedTarget()), targetMode (statusAt (targetFile).st_mode) {}

    bool operator== (const LinkAndTarget& other) const
    {
        return link == other.link && target == other.target && linkText == other.linkText && targetMode == other.targetMode;
    }
};

// A running copy's lock file moved elsewhere, with a link (or links leading on to it) put at the
// lock's name, is still the running copy's: a later start finds it held, leaves link and file as they
// were and does not run. A link that leads to no file a copy holds (nowhere, a loop, a folder, the
// moved file once its copy has ended) is replaced by a fresh lock file as before, its target kept.
// One whose target cannot be looked at might lead to a held file: it is left, and no lock is had.
TEST (UserInstanceLock, ALinkAtTheLocksNameCountsAsTheFileItLeadsTo)
{
    const OtherUser user;
    const auto lockFile = UserInstanceLock::getLockFile();
    const auto elsewhere = scratch ("moved-lock");
    const auto moved = elsewhere.getChildFile ("Ferrovel.lock"), beside = lockFile.getSiblingFile ("Ferrovel.lock.moved");
    const auto between = elsewhere.getChildFile ("between"), missing = elsewhere.getChildFile ("missing");
    const auto closed = elsewhere.getChildFile ("closed"), inClosed = closed.getChildFile ("Ferrovel.lock");
    const auto closedPath = closed.getFullPathName();
    const auto shutClosed = [&] (mode_t mode) { return ::chmod (closedPath.toRawUTF8(), mode) == 0; };
    const auto linkTo = [&] (const File& target) { return target.createSymbolicLink (lockFile, true); };
    const auto linkThroughOneMore = [&] (const File& target) { return target.createSymbolicLink (between, true) && linkTo (between); };
    const auto linkBeside = [&] { return ::symlink (beside.getFileName().toRawUTF8(), lockFile.getFullPathName().toRawUTF8()) == 0; };

    enum class Then { heldElsewhere, replaced, notPlaced };
    struct Case { const char* what; File movedTo; std::function<bool()> link; bool copyRuns; Then then; bool shut = false; };
    const Case cases[] {
        { "a link to the moved file", moved, [&] { return linkTo (moved); }, true, Then::heldElsewhere },
        { "a link to a link to the moved file", moved, [&] { return linkThroughOneMore (moved); }, true, Then::heldElsewhere },
        { "a link to the moved file made unreadable", moved, [&] { return linkTo (moved) && ::chmod (moved.getFullPathName().toRawUTF8(), 0) == 0; }, true, Then::heldElsewhere },
        { "a relative link to the file moved beside it", beside, linkBeside, true, Then::heldElsewhere },
        { "a link to the moved file once its copy has ended", moved, [&] { return linkTo (moved); }, false, Then::replaced },
        { "a link to a link to it once its copy has ended", moved, [&] { return linkThroughOneMore (moved); }, false, Then::replaced },
        { "a dangling link", moved, [&] { return linkTo (missing); }, true, Then::replaced },
        { "a link to a folder", moved, [&] { return linkTo (elsewhere); }, true, Then::replaced },
        { "a link to itself", moved, [&] { return linkTo (lockFile); }, true, Then::replaced },
        { "a link into a folder the user may not search", inClosed, [&] { return linkTo (inClosed); }, false, Then::notPlaced, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        makeEmptyLockFolder();
        ASSERT_TRUE (elsewhere.deleteRecursively (false) && elsewhere.createDirectory() && closed.createDirectory());
        auto running = std::make_unique<UserInstanceLock>();
        ASSERT_TRUE (running->isFirstInstance());
        ASSERT_TRUE (lockFile.moveFileTo (c.movedTo));
        ASSERT_TRUE (c.link());
        if (! c.copyRuns)
            running.reset();

        const LinkAndTarget before (lockFile, c.movedTo);
        const auto folderBefore = listed (lockFile.getParentDirectory());
        ASSERT_TRUE (! c.shut || shutClosed (0));
        const auto later = startAsAUser();
        ASSERT_TRUE (shutClosed (S_IRWXU));

        EXPECT_EQ (c.then != Then::notPlaced, later->hasLockFile());
        EXPECT_EQ (c.then == Then::replaced, later->isFirstInstance());
        EXPECT_EQ (before.target, statusAt (c.movedTo).st_ino) << "the moved file was replaced";
        EXPECT_EQ (before.targetMode, statusAt (c.movedTo).st_mode);
        EXPECT_FALSE (missing.exists()) << "the dangling link's target was made";

        if (c.then == Then::replaced)
        {
            const auto fresh = statusAt (lockFile);
            EXPECT_TRUE (S_ISREG (fresh.st_mode)) << "the link was not replaced";
            EXPECT_EQ ((mode_t) 0600, fresh.st_mode & 07777);
            continue;
        }

        EXPECT_TRUE (before == LinkAndTarget (lockFile, c.movedTo)) << "the link or the moved file changed";
        EXPECT_EQ (folderBefore, listed (lockFile.getParentDirectory()));
    }
}

/** A start (UserInstanceLock) made on a thread of its own, given once it is made. */
std::future<std::unique_ptr<UserInstanceLock>> startOnAThreadOfItsOwn()
{
    return std::async (std::launch::async, [] { return std::make_unique<UserInstanceLock>(); });
}

/** The lock folder made afresh, with a link at the lock's name into a mount that has stopped
    answering (see StalledMount). The starts waiting for the mount are let go when this goes. */
struct LinkIntoAStalledMount
{
    LinkIntoAStalledMount()
    {
        makeEmptyLockFolder();
        if (mount->isMounted())
            EXPECT_EQ (0, ::symlink (mountFolder.getChildFile ("Ferrovel.lock").getFullPathName().toRawUTF8(), linkPath.toRawUTF8()));
    }

    // Not through the toolkit's files, which would look at what the link leads to and wait.
    bool isThere() const { struct stat info {}; return ::lstat (linkPath.toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode); }

    const File mountFolder = scratch ("stalled-mount");
    const std::unique_ptr<FerrovelTest::StalledMount> mount = std::make_unique<FerrovelTest::StalledMount> (mountFolder);
    const String linkPath = UserInstanceLock::getLockFile().getFullPathName();
};

constexpr auto answerLimit = std::chrono::seconds (60);

// A link at the lock's name into a mount that has stopped answering (a network or FUSE mount whose
// server is stopped) cannot be told held or free: the start gives up on it after a few seconds rather
// than waiting for good, takes no lock, was not kept waiting by another start and leaves the link.
TEST (UserInstanceLock, ALinkIntoAStalledMountGivesNoLockAndIsLeft)
{
    const OtherUser user;
    std::future<std::unique_ptr<UserInstanceLock>> start; // ends after the mount has let it go
    const LinkIntoAStalledMount link;
    if (! link.mount->isMounted())
        GTEST_SKIP() << "No stalled mount can be made here: " << link.mount->whyNot();

    start = startOnAThreadOfItsOwn();
    ASSERT_TRUE (start.wait_for (answerLimit) == std::future_status::ready) << "the start kept waiting for the mount";
    const auto seen = start.get();
    EXPECT_TRUE (seen->hasSafeFolder());
    EXPECT_FALSE (seen->hasLockFile());
    EXPECT_FALSE (seen->isFirstInstance());
    EXPECT_FALSE (seen->wasKeptWaiting());
    EXPECT_TRUE (link.isThere()) << "the link was replaced";
}

// While a start waits for a mount that has stopped answering, through a link at the lock's name, it
// keeps no other start waiting: once the link is removed, another start finds its lock file at once
// (takes it, or finds the waiting start's held), and exactly one of the two is the user's copy.
TEST (UserInstanceLock, AStartWaitingForALinkIntoAStalledMountKeepsNoOtherStartWaiting)
{
    const OtherUser user;
    std::future<std::unique_ptr<UserInstanceLock>> waiting; // ends after the mount has let it go
    const LinkIntoAStalledMount link;
    if (! link.mount->isMounted())
        GTEST_SKIP() << "No stalled mount can be made here: " << link.mount->whyNot();

    waiting = startOnAThreadOfItsOwn();
    ASSERT_TRUE (link.mount->waitUntilALookWaits ((int) std::chrono::milliseconds (answerLimit).count())) << "the start did not follow the link";
    ASSERT_EQ (0, ::unlink (link.linkPath.toRawUTF8()));

    const UserInstanceLock other;
    EXPECT_FALSE (other.wasKeptWaiting()) << "the start waiting for the mount kept the other one waiting";
    EXPECT_TRUE (other.hasLockFile());

    ASSERT_TRUE (waiting.wait_for (answerLimit) == std::future_status::ready) << "the start kept waiting for the mount";
    const auto seen = waiting.get();
    EXPECT_TRUE (seen->hasLockFile());
    EXPECT_FALSE (seen->wasKeptWaiting());
    EXPECT_NE (seen->isFirstInstance(), other.isFirstInstance()) << "not exactly one copy";
}

// A start ended between making its fresh lock file and renaming it into place leaves that file
// behind: the next start removes it, with or without a copy running. Nothing else is touched: not
// other names, not folders or links of that name (nor a link's target), not a file of someone else.
TEST (UserInstanceLock, LeftoversOfAStartEndedMidwayAreRemovedByTheNextStart)
{
    const OtherUser user;
    const auto folder = UserInstanceLock::getLockFolder();
    const auto target = scratch ("leftover-target").getChildFile ("file");
    const auto inFolder = [&] (const char* name) { return folder.getChildFile (name); };
    const auto makeFile = [&] (const char* name) { return inFolder (name).replaceWithText ("x"); };

    const StringArray leftovers { "Ferrovel.lock.new-1a2b3c4d", "Ferrovel.lock.new-0", "Ferrovel.lock.new-ffffffff" };

    struct Kept { const char* name; std::function<bool()> make; bool needsSuperuser; };
    const Kept kept[] {
        { "Ferrovel.lock.new-", [&] { return makeFile ("Ferrovel.lock.new-"); }, false },
        { "Ferrovel.lock.new-notes", [&] { return makeFile ("Ferrovel.lock.new-notes"); }, false },
        { "Ferrovel.lock.new-1a2b3c4d5", [&] { return makeFile ("Ferrovel.lock.new-1a2b3c4d5"); }, false },
        { "Ferrovel.lock.new-ABCD", [&] { return makeFile ("Ferrovel.lock.new-ABCD"); }, false },
        { "Other.lock.new-12ab", [&] { return makeFile ("Other.lock.new-12ab"); }, false },
        { "Ferrovel.lock.new-abcd", [&] { return inFolder ("Ferrovel.lock.new-abcd").createDirectory().wasOk(); }, false },
        { "Ferrovel.lock.new-beef", [&] { return target.replaceWithText ("kept") && target.createSymbolicLink (inFolder ("Ferrovel.lock.new-beef"), true); }, false },
        { "Ferrovel.lock.new-cafe", [&] { return makeFile ("Ferrovel.lock.new-cafe") && ::chown (inFolder ("Ferrovel.lock.new-cafe").getFullPathName().toRawUTF8(), 65534, (gid_t) -1) == 0; }, true },
    };

    for (const bool withARunningCopy : { false, true })
    {
        SCOPED_TRACE (withARunningCopy ? "beside a running copy" : "with no copy running");
        makeEmptyLockFolder();
        std::unique_ptr<UserInstanceLock> running;
        if (withARunningCopy)
            running = std::make_unique<UserInstanceLock>();

        StringArray expected;
        if (withARunningCopy)
            expected.add ("Ferrovel.lock");
        for (const auto& leftover : leftovers)
            ASSERT_TRUE (inFolder (leftover.toRawUTF8()).replaceWithText ("left over"));
        for (const auto& k : kept)
        {
            if (k.needsSuperuser && ::getuid() != 0)
                continue;
            ASSERT_TRUE (k.make()) << k.name;
            expected.add (k.name);
        }

        const UserInstanceLock next;
        EXPECT_EQ (! withARunningCopy, next.isFirstInstance());
        if (! withARunningCopy)
            expected.add ("Ferrovel.lock");
        expected.sort (false);
        EXPECT_EQ (expected.joinIntoString (" ").toStdString(), listed (folder));
        EXPECT_EQ (String ("kept"), target.loadFileAsString());
    }
}

// A start stopped (SIGSTOP) while it holds the lock folder's turn, its fresh lock file half made,
// keeps a later start waiting only so long: that one then takes no lock, changes nothing (the half
// made file is another start's, not a leftover) and says so. Continued, the stopped start goes on as a
// start does and is the copy that runs.
TEST (UserInstanceLock, AStartStoppedInTheFoldersTurnKeepsALaterOneWaitingOnlySoLong)
{
    const OtherUser user;
    makeEmptyLockFolder();
    const auto folder = UserInstanceLock::getLockFolder();
    const String beingMade ("Ferrovel.lock.new-5eed");

    FerrovelTest::StoppedLockFolderHolder stopped (beingMade);
    ASSERT_TRUE (stopped.isStopped()) << "the holder did not stop in the folder's turn";
    const auto before = listed (folder);
    ASSERT_EQ (beingMade.toStdString(), before);

    const auto start = std::chrono::steady_clock::now();
    {
        const UserInstanceLock later;
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - start);
        EXPECT_TRUE (later.hasSafeFolder());
        EXPECT_TRUE (later.wasKeptWaiting());
        EXPECT_FALSE (later.hasLockFile());
        EXPECT_FALSE (later.isFirstInstance());
        EXPECT_GE (waited.count(), LockFolderTurn::waitLimitMs) << "gave up before the limit";
        EXPECT_EQ (before, listed (folder));
    }

    ASSERT_TRUE (stopped.continueAndStart()) << "the continued start did not take the lock";
    EXPECT_EQ ("Ferrovel.lock", listed (folder));

    const UserInstanceLock afterwards;
    EXPECT_FALSE (afterwards.wasKeptWaiting());
    EXPECT_TRUE (afterwards.hasLockFile());
    EXPECT_FALSE (afterwards.isFirstInstance());
}
} // namespace UserInstanceLockTests
