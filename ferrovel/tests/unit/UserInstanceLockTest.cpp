#include "app/UserInstanceLock.h"
#include "shell/settings/PrivateFolder.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace UserInstanceLockTests
{
/** Another user's temporary folder for as long as it lives. */
class OtherTemporaryFolder
{
public:
    OtherTemporaryFolder() : previous (std::getenv ("TMPDIR"))
    {
        folder = FerrovelTest::TestEnvironment::get().makeScratchFolder ("other-user-tmp");
        setenv ("TMPDIR", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~OtherTemporaryFolder() { setenv ("TMPDIR", previous.toRawUTF8(), 1); }

private:
    String previous;
    File folder;
};

TEST (UserInstanceLock, OneHolderPerUserAndFreeAgainOnceItEnds)
{
    EXPECT_EQ (getPrivateTempRoot().getChildFile ("Ferrovel.lock"), UserInstanceLock::getLockFile());

    auto first = std::make_unique<UserInstanceLock>();
    EXPECT_TRUE (first->isFirstInstance());
    EXPECT_TRUE (UserInstanceLock::getLockFile().existsAsFile());

    {
        const UserInstanceLock second;
        EXPECT_FALSE (second.isFirstInstance());
    }

    {
        const OtherTemporaryFolder otherUser;
        const UserInstanceLock theirs;
        EXPECT_TRUE (theirs.isFirstInstance());
    }

    first.reset();
    const UserInstanceLock again;
    EXPECT_TRUE (again.isFirstInstance());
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
    const OtherTemporaryFolder otherUser;
    const auto target = FerrovelTest::TestEnvironment::get().makeScratchFolder ("lock-target").getChildFile ("file");
    ASSERT_TRUE (target.replaceWithText ("not a lock"));
    ASSERT_TRUE (target.createSymbolicLink (UserInstanceLock::getLockFile(), true));

    const UserInstanceLock lock;
    EXPECT_TRUE (lock.isFirstInstance());
    EXPECT_EQ (String ("not a lock"), target.loadFileAsString());
}
} // namespace UserInstanceLockTests
