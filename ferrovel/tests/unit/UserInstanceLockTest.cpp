#include "app/UnsafeLockFolderMessage.h"
#include "app/UserInstanceLock.h"
#include "shell/dialogs/ModalDialog.h"
#include "shell/l10n/LocalizeManager.h"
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
