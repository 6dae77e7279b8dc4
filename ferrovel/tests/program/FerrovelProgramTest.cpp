#include "support/TestEnvironment.h"
#include "shell/settings/AppFolders.h"
#include "shell/settings/AppSetting.h"

#include <gtest/gtest.h>

#include "program/X11Windows.h"

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace
{
File settingFile() { return File (getSettingFolderPath()).getChildFile ("FerrovelSetting.xml"); }

constexpr int waitLimitMs = 60000;

/** Waits, polling, until the condition holds or the limit has passed. */
bool waitFor (const std::function<bool()>& condition, int limitMs = waitLimitMs)
{
    const auto end = Time::getMillisecondCounter() + (uint32) limitMs;
    while (! condition())
    {
        if (Time::getMillisecondCounter() > end)
            return false;
        Thread::sleep (20);
    }
    return true;
}

/** The program as a child process with this test's HOME and TMPDIR. */
class Program
{
public:
    Program()
    {
        char* argv[] = { const_cast<char*> (FERROVEL_PROGRAM_PATH), nullptr };
        started = posix_spawn (&pid, FERROVEL_PROGRAM_PATH, nullptr, nullptr, argv, environ) == 0;
    }

    ~Program()
    {
        if (started && ! exited)
        {
            ::kill (pid, SIGKILL);
            waitpid (pid, nullptr, 0);
        }
    }

    bool hasExited()
    {
        if (started && ! exited && waitpid (pid, &status, WNOHANG) == pid)
            exited = true;
        return exited;
    }

    bool exitedCleanly() { return hasExited() && WIFEXITED (status) && WEXITSTATUS (status) == 0; }
    void interrupt() { ::kill (pid, SIGINT); }

    bool started = false;

private:
    pid_t pid = 0;
    int status = 0;
    bool exited = false;
};

class FerrovelProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (X11Windows::openDisplay()) << "no display";
        settingFile().deleteFile();

        // The single-instance lock is shared by the whole machine: a copy started elsewhere (another
        // test run) would make ours end at once, so wait until none runs.
        InterProcessLock instanceLock ("juceAppLock_Ferrovel");
        ASSERT_TRUE (waitFor ([&] { return instanceLock.enter (0) && (instanceLock.exit(), true); }))
            << "another copy of the program keeps running";
    }

    void TearDown() override { X11Windows::closeDisplay(); }

    /** The main window: titled "Ferrovel" and at least 850 x 520 (the splash is smaller). */
    static std::vector<X11Windows::Found> findMainWindows() { return X11Windows::find ("Ferrovel", 850, 520); }

    static X11Windows::Found waitForMainWindow()
    {
        std::vector<X11Windows::Found> windows;
        waitFor ([&] { windows = findMainWindows(); return ! windows.empty(); });
        return windows.empty() ? X11Windows::Found { 0, 0, 0 } : windows.front();
    }

    static void expectSettingsWritten()
    {
        auto saved = parseXML (settingFile());
        ASSERT_NE (nullptr, saved) << "no settings file";
        EXPECT_GE (saved->getChildElementAllSubText ("WindowW", {}).getIntValue(), 850);
        EXPECT_GE (saved->getChildElementAllSubText ("WindowH", {}).getIntValue(), 520);
        EXPECT_EQ (16, saved->getNumChildElements());
    }
};

TEST_F (FerrovelProgram, ShowsItsWindowAndQuitsOnACloseRequest)
{
    Program first;
    ASSERT_TRUE (first.started);

    const auto window = waitForMainWindow();
    ASSERT_NE (0u, window.window) << "no main window appeared";
    EXPECT_FALSE (first.hasExited());

    // A second start finds the first one running and ends at once, without a window of its own.
    {
        Program second;
        ASSERT_TRUE (second.started);
        EXPECT_TRUE (waitFor ([&] { return second.hasExited(); }));
        EXPECT_TRUE (second.exitedCleanly());
        EXPECT_EQ (1u, findMainWindows().size());
    }

    X11Windows::requestClose (window.window);
    ASSERT_TRUE (waitFor ([&] { return first.hasExited(); })) << "the program did not quit";
    EXPECT_TRUE (first.exitedCleanly());
    expectSettingsWritten();
}

TEST_F (FerrovelProgram, CtrlCQuitsThroughTheNormalShutdown)
{
    Program program;
    ASSERT_TRUE (program.started);
    ASSERT_NE (0u, waitForMainWindow().window);

    program.interrupt();
    ASSERT_TRUE (waitFor ([&] { return program.hasExited(); })) << "the program did not quit";
    EXPECT_TRUE (program.exitedCleanly());
    expectSettingsWritten();
}
} // namespace

namespace
{
TEST_F (FerrovelProgram, MissingMovieRuntimeEndsTheStartKeepingTheSettings)
{
    ASSERT_TRUE (settingFile().create().wasOk());
    ASSERT_TRUE (settingFile().replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Setting>\n"
                                                "  <MovieVolume>0.25</MovieVolume>\n  <FullScreenWindow>1</FullScreenWindow>\n"
                                                "</Setting>\n"));

    setenv ("FERROVEL_MOVIE_RUNTIME_VERSION", "absent", 1);
    Program program;
    unsetenv ("FERROVEL_MOVIE_RUNTIME_VERSION");
    ASSERT_TRUE (program.started);

    ASSERT_TRUE (waitFor ([&] { return program.hasExited(); })) << "the program did not end";
    EXPECT_TRUE (program.exitedCleanly());

    auto saved = parseXML (settingFile());
    ASSERT_NE (nullptr, saved);
    EXPECT_EQ (String ("0.25"), saved->getChildElementAllSubText ("MovieVolume", {}));
    EXPECT_EQ (String ("1"), saved->getChildElementAllSubText ("FullScreenWindow", {}));
}
} // namespace
