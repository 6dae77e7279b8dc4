#include "app/UserInstanceLock.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace UserInstanceLockTests
{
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

TEST (UserInstanceLock, TheRuntimeFolderIsUsedAndTheHomeFolderWhenThereIsNone)
{
    const OtherUser user;
    EXPECT_EQ (File (std::getenv ("XDG_RUNTIME_DIR")).getChildFile ("Ferrovel.lock"), UserInstanceLock::getLockFile());

    unsetenv ("XDG_RUNTIME_DIR");
    const auto inHome = File::getSpecialLocation (File::userHomeDirectory).getChildFile (".local/state/Ferrovel/Ferrovel.lock");
    EXPECT_EQ (inHome, UserInstanceLock::getLockFile());
    EXPECT_TRUE (UserInstanceLock::isFolderOfUserAlone (inHome.getParentDirectory()));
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

    // The home folder squatted too: no folder is acceptable, and the program runs unlocked.
    ASSERT_EQ (0, ::chmod (homeFolder.getFullPathName().toRawUTF8(), 0777));
    const ScopedVariable runtime ("XDG_RUNTIME_DIR", squatted.getFullPathName());
    EXPECT_EQ (File(), UserInstanceLock::getLockFile());
    EXPECT_TRUE (UserInstanceLock().isFirstInstance());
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

TEST (UserInstanceLock, ALockFileThatCannotBeOpenedLetsTheProgramRun)
{
    const OtherUser otherUser;
    const auto target = scratch ("lock-target").getChildFile ("file");
    ASSERT_TRUE (target.replaceWithText ("not a lock"));
    ASSERT_TRUE (target.createSymbolicLink (UserInstanceLock::getLockFile(), true));

    const UserInstanceLock lock;
    EXPECT_TRUE (lock.isFirstInstance());
    EXPECT_EQ (String ("not a lock"), target.loadFileAsString());
}
} // namespace UserInstanceLockTests
