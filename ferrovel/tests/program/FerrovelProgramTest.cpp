#include "support/BusyLoops.h"
#include "support/CloseAtFirstMap.h"
#include "support/CopyTemporaries.h"
#include "support/LoopbackHttpServer.h"
#include "support/PrivateXServer.h"
#include "support/StalledMount.h"
#include "support/StoppedLockFolderHolder.h"
#include "support/TestEnvironment.h"
#include "shell/settings/AppFolders.h"
#include "shell/settings/AppSetting.h"

#include <gtest/gtest.h>

#include "program/X11Pointer.h"
#include "program/X11Windows.h"
#include "platform/files/FileTransfer.h"
#include "unit/FakeDeviceTree.h"

#include <csignal>
#include <optional>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>

extern char** environ;

namespace
{
File settingFile() { return File (getSettingFolderPath()).getChildFile ("FerrovelSetting.xml"); }
File errorLogFile() { return File (getSettingFolderPath()).getChildFile ("ErrlogFerrovel.log"); }

/** The names of "NAME=value" entries. */
StringArray environmentNames (const StringArray& environment)
{
    StringArray names;
    for (auto& e : environment)
        names.add (e.upToFirstOccurrenceOf ("=", false, false));
    return names;
}

constexpr int waitLimitMs = 60000;
// A user whose close did nothing clicks the close box again, after a moment.
constexpr uint32 closeAgainAfterMs = 2000;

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

/** The program as a child process with this test's HOME and TMPDIR, or the environment given. */
class Program
{
public:
    /** Environment entries ("NAME=value") that replace this process's own of the same name, and
        names of entries left out. */
    explicit Program (const StringArray& environment = {}, const StringArray& leftOut = {}, const StringArray& launcher = {})
    {
        auto replaced = environmentNames (environment);
        replaced.addArray (leftOut);
        StringArray entries (environment);
        for (char** entry = environ; *entry != nullptr; ++entry)
            if (! replaced.contains (String (*entry).upToFirstOccurrenceOf ("=", false, false)))
                entries.add (*entry);

        std::vector<char*> envp;
        for (auto& e : entries)
            envp.push_back (const_cast<char*> (e.toRawUTF8()));
        envp.push_back (nullptr);

        // The program itself, or a launcher given before it (such as one that lowers its powers).
        StringArray arguments (launcher);
        arguments.add (FERROVEL_PROGRAM_PATH);
        std::vector<char*> argv;
        for (auto& a : arguments)
            argv.push_back (const_cast<char*> (a.toRawUTF8()));
        argv.push_back (nullptr);
        started = posix_spawn (&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) == 0;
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

    bool exitedCleanly() { return exitedWith (0); }
    bool exitedWith (int code) { return hasExited() && WIFEXITED (status) && WEXITSTATUS (status) == code; }
    void interrupt() { signal (SIGINT); }
    void signal (int number) { ::kill (pid, number); }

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
        // The virtual display starts afresh when its last client leaves (the previous test's): a
        // connection asked for meanwhile is refused.
        ASSERT_TRUE (waitFor ([] { return X11Windows::openDisplay(); })) << "no display";
        settingFile().deleteFile();
        errorLogFile().deleteFile();
        // One copy runs per user, and this test program is a user of its own (its own HOME, TMPDIR
        // and XDG_RUNTIME_DIR): a copy running elsewhere on the machine does not meet the ones
        // started here.
    }

    void TearDown() override { X11Windows::closeDisplay(); }

    /** The main window: titled "Ferrovel" and at least 850 x 520 (the splash is smaller). */
    static std::vector<X11Windows::Found> findMainWindows() { return X11Windows::find ("Ferrovel", 850, 520); }

    /** The splash: titled "Ferrovel" like the main window, and exactly 800 x 450. */
    static bool splashIsShown()
    {
        for (const auto& w : X11Windows::find ("Ferrovel", 800, 450))
            if (w.width == 800 && w.height == 450)
                return true;
        return false;
    }

    /** The main windows once that many are shown and no splash is: start-up is over. (While it
        runs, the window is made again when it becomes resizable, and a request sent to the first
        one would be lost.) */
    static std::vector<X11Windows::Found> waitForStartedMainWindows (size_t count)
    {
        std::vector<X11Windows::Found> windows;
        waitFor ([&] { windows = findMainWindows(); return windows.size() == count && ! splashIsShown(); });
        return windows.size() == count ? windows : std::vector<X11Windows::Found>();
    }

    static X11Windows::Found waitForMainWindow()
    {
        const auto windows = waitForStartedMainWindows (1);
        return windows.empty() ? X11Windows::Found { 0, 0, 0 } : windows.front();
    }

    /** Sends the window a close request when it is due: at once, then again (a user clicking the
        close box once more) while the window stays shown. Counts the requests. */
    struct Closer
    {
        void closeWhileShown (unsigned long window)
        {
            const auto now = Time::getMillisecondCounter();
            if (now < nextRequestMs || ! X11Windows::isShown (window))
                return;
            X11Windows::requestClose (window);
            ++requests;
            nextRequestMs = now + closeAgainAfterMs;
        }

        int requests = 0;
        uint32 nextRequestMs = 0;
    };

    /** How a start that is meant to end with a message box went. */
    struct EndedStart
    {
        bool ended = false, told = false, windowShown = false, boxStillShown = false;
        int closeRequests = 0;

        std::string seen() const
        {
            return std::string (told ? "a box was shown" : "no box was shown") + ", " + std::to_string (closeRequests)
                 + " close requests were sent" + (boxStillShown ? ", the box is still shown" : "");
        }
    };

    /** Waits until the program has ended, closing the first box of the title it shows as a user
        would (again while it stays), and noting whether a splash or main window ever showed. */
    static EndedStart waitForAnEndAfterABox (Program& program, const std::string& title = "Ferrovel")
    {
        EndedStart start;
        unsigned long box = 0;
        Closer closer;
        start.ended = waitFor ([&]
        {
            start.windowShown = start.windowShown || splashIsShown() || ! findMainWindows().empty();
            if (const auto boxes = X11Windows::find (title, 100, 50); box == 0 && ! boxes.empty())
                box = boxes.front().window;
            if (box != 0)
                closer.closeWhileShown (box);
            return program.hasExited();
        });
        start.told = box != 0;
        start.closeRequests = closer.requests;
        start.boxStillShown = box != 0 && X11Windows::isShown (box);
        return start;
    }

    /** Closes the windows as a user does, with their close boxes (again while one stays shown),
        until the programs have ended. */
    static ::testing::AssertionResult closeUntilTheEnd (std::vector<Program*> programs, const std::vector<X11Windows::Found>& windows)
    {
        std::vector<Closer> closers (windows.size());
        const bool ended = waitFor ([&]
        {
            for (size_t i = 0; i < windows.size(); ++i)
                closers[i].closeWhileShown (windows[i].window);
            return std::all_of (programs.begin(), programs.end(), [] (Program* p) { return p->hasExited(); });
        });
        if (ended)
            return ::testing::AssertionSuccess();

        auto failure = ::testing::AssertionFailure() << "a program did not quit;";
        for (size_t i = 0; i < windows.size(); ++i)
            failure << " window " << i + 1 << ": " << closers[i].requests << " close requests, "
                    << (X11Windows::isShown (windows[i].window) ? "still shown;" : "gone;");
        return failure;
    }

    static ::testing::AssertionResult closeUntilTheEnd (Program& program, const X11Windows::Found& window)
    {
        return closeUntilTheEnd (std::vector<Program*> { &program }, { window });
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

    ASSERT_TRUE (closeUntilTheEnd (first, window));
    EXPECT_TRUE (first.exitedCleanly());
    expectSettingsWritten();
}

// While it starts the user sees the splash, the start-up dialogs and the main window at the place
// and size it keeps: no window titled like the program shows anywhere else or at another size
// (such as the bare window in the screen's corner before it was placed).
TEST_F (FerrovelProgram, ShowsNoWindowBesidesTheSplashBeforeTheMainWindowAtItsPlace)
{
    ASSERT_TRUE (settingFile().create().wasOk());
    ASSERT_TRUE (settingFile().replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Setting>\n"
                                                "  <WindowX>100</WindowX>\n  <WindowY>120</WindowY>\n"
                                                "  <WindowW>900</WindowW>\n  <WindowH>600</WindowH>\n"
                                                "  <FullScreenWindow>0</FullScreenWindow>\n</Setting>\n"));
    Program program;
    ASSERT_TRUE (program.started);

    std::vector<X11Windows::Found> strays;
    X11Windows::Found main { 0, 0, 0, 0, 0 };
    const auto placed = [] (const X11Windows::Found& w) { return w.x == 100 && w.y == 120 && w.width >= 900 && w.height >= 600; };

    const bool started = waitFor ([&]
    {
        for (const auto& w : X11Windows::find ("Ferrovel", 1, 1))
        {
            if (w.width == 800 && w.height == 450)
                continue;  // the splash
            if (placed (w))
                main = w;
            else if (std::none_of (strays.begin(), strays.end(), [&w] (const auto& s) {
                         return s.window == w.window && s.width == w.width && s.height == w.height && s.x == w.x && s.y == w.y; }))
                strays.push_back (w);
        }
        return main.window != 0 && ! splashIsShown();
    });

    for (const auto& w : strays)
        ADD_FAILURE() << "a stray window " << w.width << " x " << w.height << " at " << w.x << ", " << w.y;
    ASSERT_TRUE (started) << "no main window at its saved place";

    ASSERT_TRUE (closeUntilTheEnd (program, main));
    EXPECT_TRUE (program.exitedCleanly());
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

    // The program asks whether to start the runtime's installer; closing the question declines it,
    // and the start ends all the same.
    const auto start = waitForAnEndAfterABox (program, "Movie runtime needed");
    ASSERT_TRUE (start.ended) << "the program did not end: " << start.seen();
    EXPECT_TRUE (start.told) << "no question about the movie runtime";
    EXPECT_TRUE (program.exitedCleanly());

    auto saved = parseXML (settingFile());
    ASSERT_NE (nullptr, saved);
    EXPECT_EQ (String ("0.25"), saved->getChildElementAllSubText ("MovieVolume", {}));
    EXPECT_EQ (String ("1"), saved->getChildElementAllSubText ("FullScreenWindow", {}));
}
} // namespace

namespace
{

TEST_F (FerrovelProgram, ASettingsFileNestedTooDeepGivesTheDefaultsAndIsReplacedBySoundOneAtQuit)
{
    ASSERT_TRUE (settingFile().create().wasOk());
    ASSERT_TRUE (settingFile().replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Setting>"
                                                + String::repeatedString ("<a>", 40000) + String::repeatedString ("</a>", 40000)
                                                + "<MovieVolume>0.25</MovieVolume></Setting>\n"));
    Program program;
    ASSERT_TRUE (program.started);

    const auto window = waitForMainWindow();
    ASSERT_NE (0u, window.window) << "no main window appeared";
    EXPECT_TRUE (errorLogFile().loadFileAsString().contains ("Failed reading setting file."));

    ASSERT_TRUE (closeUntilTheEnd (program, window));
    EXPECT_TRUE (program.exitedCleanly());
    expectSettingsWritten();
    auto saved = parseXML (settingFile());
    ASSERT_NE (nullptr, saved);
    EXPECT_EQ (String ("850"), saved->getChildElementAllSubText ("WindowW", {}));
    EXPECT_EQ (String ("520"), saved->getChildElementAllSubText ("WindowH", {}));
    EXPECT_EQ (String ("1"), saved->getChildElementAllSubText ("MovieVolume", {}));
}

TEST_F (FerrovelProgram, OneCopyPerUserWhateverRunsElsewhereOnTheMachine)
{
    // The toolkit's own lock, which every account shares, held as a copy of another user would hold it.
    InterProcessLock machineWide ("juceAppLock_Ferrovel");
    machineWide.enter (0);

    Program first;
    ASSERT_TRUE (first.started);
    ASSERT_NE (0u, waitForMainWindow().window) << "no main window appeared";

    // The same user again: it ends at once, without a window.
    {
        Program again;
        ASSERT_TRUE (again.started);
        EXPECT_TRUE (waitFor ([&] { return again.hasExited(); }));
        EXPECT_TRUE (again.exitedCleanly());
        EXPECT_EQ (1u, findMainWindows().size());
    }

    // Another user, with a home, a temporary and a runtime folder of their own: their copy starts.
    const auto otherUser = FerrovelTest::TestEnvironment::get().makeScratchFolder ("other-user");
    const auto otherHome = otherUser.getChildFile ("home"), otherTemp = otherUser.getChildFile ("tmp");
    const auto otherRuntime = otherUser.getChildFile ("run");
    ASSERT_TRUE (otherHome.createDirectory() && otherTemp.createDirectory() && otherRuntime.createDirectory());
    ASSERT_EQ (0, chmod (otherRuntime.getFullPathName().toRawUTF8(), S_IRWXU));
    Program theirs (StringArray { "HOME=" + otherHome.getFullPathName(), "TMPDIR=" + otherTemp.getFullPathName(),
                      "XDG_RUNTIME_DIR=" + otherRuntime.getFullPathName() });
    ASSERT_TRUE (theirs.started);
    const auto windows = waitForStartedMainWindows (2);
    EXPECT_EQ (2u, windows.size()) << "the other user's copy did not start";

    ASSERT_TRUE (closeUntilTheEnd ({ &first, &theirs }, windows));
    EXPECT_TRUE (first.exitedCleanly());
    EXPECT_TRUE (theirs.exitedCleanly());
    expectSettingsWritten();
    EXPECT_TRUE (otherHome.getChildFile ("Documents/JEXA Ferrovel/Setting/FerrovelSetting.xml").existsAsFile());
}

TEST_F (FerrovelProgram, CtrlCWhileTheSplashIsUpEndsWithStatusZero)
{
    Program program;
    ASSERT_TRUE (program.started);
    ASSERT_TRUE (waitFor ([] { return splashIsShown(); })) << "no splash appeared";

    program.interrupt();
    ASSERT_TRUE (waitFor ([&] { return program.hasExited(); })) << "the program did not quit";
    EXPECT_TRUE (program.exitedCleanly());
}
} // namespace

namespace
{
// A start from a terminal without XDG_RUNTIME_DIR meets the copy started from the desktop with it.
TEST_F (FerrovelProgram, OneCopyWithAndWithoutARuntimeFolder)
{
    ASSERT_NE (nullptr, std::getenv ("XDG_RUNTIME_DIR"));
    Program first;
    ASSERT_TRUE (first.started);
    ASSERT_NE (0u, waitForMainWindow().window) << "no main window appeared";

    Program withoutRuntime ({}, { "XDG_RUNTIME_DIR" });
    ASSERT_TRUE (withoutRuntime.started);
    EXPECT_TRUE (waitFor ([&] { return withoutRuntime.hasExited(); }));
    EXPECT_TRUE (withoutRuntime.exitedCleanly());
    EXPECT_EQ (1u, findMainWindows().size());

    ASSERT_TRUE (closeUntilTheEnd ({ &first }, findMainWindows()));
    EXPECT_TRUE (first.exitedCleanly());
}

// Without a safe folder for its lock the program says so, naming the folder, and ends: no splash and
// no main window, and the settings are neither read nor written.
TEST_F (FerrovelProgram, AnUnsafeLockFolderIsToldAndTheStartEnds)
{
    const auto lockFolder = FerrovelTest::testHome().getChildFile (".local/state/Ferrovel");
    ASSERT_TRUE (lockFolder.deleteRecursively() && lockFolder.createDirectory());
    ASSERT_EQ (0, chmod (lockFolder.getFullPathName().toRawUTF8(), 0777));

    Program program;
    ASSERT_TRUE (program.started);

    const auto start = waitForAnEndAfterABox (program);

    chmod (lockFolder.getFullPathName().toRawUTF8(), S_IRWXU);
    ASSERT_TRUE (start.ended) << "the program did not end: " << start.seen();
    EXPECT_TRUE (start.told) << "no message about the lock folder";
    EXPECT_FALSE (start.windowShown);
    EXPECT_TRUE (program.exitedWith (1));
    EXPECT_FALSE (settingFile().exists());
    EXPECT_FALSE (lockFolder.getChildFile ("Ferrovel.lock").exists());
}
} // namespace

namespace
{
/** The lock file's place in this test's home. */
File lockFile() { return FerrovelTest::testHome().getChildFile (".local/state/Ferrovel/Ferrovel.lock"); }

// A link at the lock's name (here one whose target is missing) does not let two copies run: the
// first start puts its own lock file there, the second finds it taken and ends without a window.
TEST_F (FerrovelProgram, ALinkAtTheLocksNameStillGivesOneCopy)
{
    const auto target = FerrovelTest::TestEnvironment::get().makeScratchFolder ("lock-target").getChildFile ("missing");
    ASSERT_TRUE (lockFile().getParentDirectory().deleteRecursively() && lockFile().getParentDirectory().createDirectory());
    ASSERT_EQ (0, chmod (lockFile().getParentDirectory().getFullPathName().toRawUTF8(), S_IRWXU));
    ASSERT_TRUE (target.createSymbolicLink (lockFile(), true));

    Program first;
    ASSERT_TRUE (first.started);
    ASSERT_NE (0u, waitForMainWindow().window) << "no main window appeared";
    EXPECT_FALSE (lockFile().isSymbolicLink());
    EXPECT_FALSE (target.exists());

    Program second;
    ASSERT_TRUE (second.started);
    EXPECT_TRUE (waitFor ([&] { return second.hasExited(); }));
    EXPECT_TRUE (second.exitedCleanly());
    EXPECT_EQ (1u, findMainWindows().size());

    ASSERT_TRUE (closeUntilTheEnd ({ &first }, findMainWindows()));
    EXPECT_TRUE (first.exitedCleanly());
}

// The running copy's lock file moved elsewhere, a link put at its name in its place: the link leads
// to the file the copy holds, so a second start ends as it does beside a running copy (status 0,
// without a window) and leaves the link and the moved file as they were.
TEST_F (FerrovelProgram, ALinkToTheRunningCopysMovedLockFileStillGivesOneCopy)
{
    const auto moved = FerrovelTest::TestEnvironment::get().makeScratchFolder ("moved-lock").getChildFile ("Ferrovel.lock");
    ASSERT_TRUE (lockFile().getParentDirectory().deleteRecursively() && lockFile().getParentDirectory().createDirectory());
    ASSERT_EQ (0, chmod (lockFile().getParentDirectory().getFullPathName().toRawUTF8(), S_IRWXU));

    Program first;
    ASSERT_TRUE (first.started);
    ASSERT_NE (0u, waitForMainWindow().window) << "no main window appeared";
    ASSERT_TRUE (lockFile().moveFileTo (moved));
    ASSERT_TRUE (moved.createSymbolicLink (lockFile(), true));

    struct stat linkBefore {}, fileBefore {};
    ASSERT_EQ (0, lstat (lockFile().getFullPathName().toRawUTF8(), &linkBefore));
    ASSERT_EQ (0, lstat (moved.getFullPathName().toRawUTF8(), &fileBefore));

    Program second;
    ASSERT_TRUE (second.started);
    EXPECT_TRUE (waitFor ([&] { return second.hasExited(); }));
    EXPECT_TRUE (second.exitedCleanly());
    EXPECT_EQ (1u, findMainWindows().size());

    struct stat linkAfter {}, fileAfter {};
    EXPECT_EQ (0, lstat (lockFile().getFullPathName().toRawUTF8(), &linkAfter));
    EXPECT_EQ (0, lstat (moved.getFullPathName().toRawUTF8(), &fileAfter));
    EXPECT_TRUE (S_ISLNK (linkAfter.st_mode) && linkBefore.st_ino == linkAfter.st_ino) << "the link was replaced";
    EXPECT_EQ (moved.getFullPathName(), lockFile().getNativeLinkedTarget());
    EXPECT_TRUE (S_ISREG (fileAfter.st_mode) && fileBefore.st_ino == fileAfter.st_ino && fileBefore.st_mode == fileAfter.st_mode
                 && fileBefore.st_size == fileAfter.st_size) << "the moved file changed";

    ASSERT_TRUE (closeUntilTheEnd ({ &first }, findMainWindows()));
    EXPECT_TRUE (first.exitedCleanly());
}

/** The lock folder made afresh, with a link at the lock's name into a mount that has stopped
    answering; the link goes when this does. The programs started meanwhile see the machine's own
    devices, this mount among them. */
struct LinkIntoAStalledMount
{
    LinkIntoAStalledMount()
    {
        const auto folder = lockFile().getParentDirectory();
        EXPECT_TRUE (folder.deleteRecursively() && folder.createDirectory());
        EXPECT_EQ (0, chmod (folder.getFullPathName().toRawUTF8(), S_IRWXU));

        if (mount.isMounted())
            EXPECT_EQ (0, ::symlink (mountFolder.getChildFile ("Ferrovel.lock").getFullPathName().toRawUTF8(), linkPath.toRawUTF8()));
    }

    ~LinkIntoAStalledMount() { removeLink(); }

    // Not through the toolkit's files, which would look at what the link leads to and wait.
    bool isThere() const { struct stat info {}; return ::lstat (linkPath.toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode); }
    void removeLink() const { ::unlink (linkPath.toRawUTF8()); }

    const File mountFolder = FerrovelTest::TestEnvironment::get().makeScratchFolder ("stalled-mount");
    const FerrovelTest::StalledMount mount { mountFolder };
    const String linkPath = lockFile().getFullPathName();
};

// A link at the lock's name into a mount that has stopped answering (a network or FUSE mount whose
// server is stopped) cannot be told held or free: the start does not wait for it for good but says so
// in a box and ends with status 1, without a window, leaving the link as it is.
TEST_F (FerrovelProgram, ALinkIntoAMountThatStoppedAnsweringIsToldAndTheStartEnds)
{
    const LinkIntoAStalledMount link;
    if (! link.mount.isMounted())
        GTEST_SKIP() << "No stalled mount can be made here: " << link.mount.whyNot();

    Program program;
    ASSERT_TRUE (program.started);
    ASSERT_TRUE (link.mount.waitUntilALookWaits (waitLimitMs)) << "the start did not follow the link";

    const auto start = waitForAnEndAfterABox (program);
    ASSERT_TRUE (start.ended) << "the start waiting for the mount did not end: " << start.seen();
    EXPECT_TRUE (start.told) << "no message about the lock file";
    EXPECT_FALSE (start.windowShown);
    EXPECT_TRUE (program.exitedWith (1));
    EXPECT_FALSE (settingFile().exists());
    EXPECT_TRUE (link.isThere()) << "the link was replaced";
}

// While a start waits for a mount that has stopped answering, through a link at the lock's name, it
// keeps no later start out: once the user has removed the link (as the box asks), one of the two runs
// as the user's copy and the other ends beside it with status 0, without a box.
TEST_F (FerrovelProgram, AStartWaitingForALinkIntoAStalledMountKeepsNoLaterStartOutOnceTheLinkIsGone)
{
    const LinkIntoAStalledMount link;
    if (! link.mount.isMounted())
        GTEST_SKIP() << "No stalled mount can be made here: " << link.mount.whyNot();

    Program waiting;
    ASSERT_TRUE (waiting.started);
    ASSERT_TRUE (link.mount.waitUntilALookWaits (waitLimitMs)) << "the start did not follow the link";
    link.removeLink();

    Program later;
    ASSERT_TRUE (later.started);
    std::vector<X11Windows::Found> windows;
    const bool oneRuns = waitFor ([&]
    {
        windows = findMainWindows();
        return windows.size() == 1 && ! splashIsShown() && (waiting.hasExited() || later.hasExited());
    });
    ASSERT_TRUE (oneRuns) << "not one copy ran and the other ended beside it: " << windows.size() << " main windows, the waiting start "
                          << (waiting.hasExited() ? "ended" : "still there") << ", the later one " << (later.hasExited() ? "ended" : "still there");
    EXPECT_TRUE (waiting.hasExited() ? waiting.exitedCleanly() : later.exitedCleanly()) << "the start beside the copy did not end with status 0";

    ASSERT_TRUE (closeUntilTheEnd ({ &waiting, &later }, windows));
    EXPECT_TRUE (waiting.exitedCleanly());
    EXPECT_TRUE (later.exitedCleanly());
}

// A mount that has stopped answering (a FUSE mount whose daemon was stopped; a network file system whose
// server went away does the same), on the machine's own view of its devices, holds up neither the start
// nor the window: the main window answers, and a close request or SIGTERM ends the program with status 0,
// also after a mount event while it runs, at which it looks for a recorder again. The mount is never
// reached: it cannot be a recorder.
TEST_F (FerrovelProgram, AMountThatStoppedAnsweringHoldsUpNeitherTheWindowNorItsEnd)
{
    String whyNot;
    if (! FerrovelTest::enterPrivateMountNamespace (whyNot))
        GTEST_SKIP() << whyNot;

    const auto& environment = FerrovelTest::TestEnvironment::get();
    const FerrovelTest::StalledMount mount (environment.makeScratchFolder ("stalled-mount"),
                                            FerrovelTest::StalledMount::Namespace::current);
    if (! mount.isMounted())
        GTEST_SKIP() << "No stalled mount can be made here: " << mount.whyNot();

    const auto eventFolder = environment.makeScratchFolder ("mount-event");
    // Long enough for the program to look again after a mount event: its watcher also rereads the
    // mount table every 2 s unasked. A look that reached the stalled mount would show within it.
    constexpr int lookAgainLimitMs = 4000;

    struct Case
    {
        const char* what;
        bool mountEvent, bySignal;
    };

    const Case cases[] = {
        { "a close request", false, false },
        { "SIGTERM", false, true },
        { "a close request after a mount event", true, false },
        { "SIGTERM after a mount event", true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        settingFile().deleteFile();
        Program program ({}, { "FERROVEL_DEVICE_ROOT" });
        ASSERT_TRUE (program.started);
        const auto window = waitForMainWindow();
        ASSERT_NE (0u, window.window) << "no main window appeared";

        if (c.mountEvent)
            ASSERT_EQ (0, ::mount ("event", eventFolder.getFullPathName().toRawUTF8(), "tmpfs", 0, nullptr));

        EXPECT_FALSE (mount.waitUntilALookWaits (c.mountEvent ? lookAgainLimitMs : 0)) << "the program reached the stalled mount";

        if (c.bySignal)
        {
            program.signal (SIGTERM);
            ASSERT_TRUE (waitFor ([&] { return program.hasExited(); })) << "the program did not quit";
        }
        else
        {
            ASSERT_TRUE (closeUntilTheEnd (program, window));
        }

        if (c.mountEvent)
            ::umount2 (eventFolder.getFullPathName().toRawUTF8(), MNT_DETACH);

        EXPECT_TRUE (program.exitedCleanly());
        expectSettingsWritten();
    }
}

// Where no lock file can be put in place (a lock folder the user made read-only, with a link in it),
// the start says so in a box and ends with status 1, before any window and without the settings.
// The superuser would pass over the folder's permissions: the program then runs without that power.
TEST_F (FerrovelProgram, ALockFileThatCannotBePutInPlaceIsToldAndTheStartEnds)
{
    const auto folder = lockFile().getParentDirectory();
    ASSERT_TRUE (folder.deleteRecursively() && folder.createDirectory());
    ASSERT_TRUE (File ("/nonexistent-target").createSymbolicLink (lockFile(), true));
    ASSERT_EQ (0, chmod (folder.getFullPathName().toRawUTF8(), S_IRUSR | S_IXUSR));

    const StringArray asAUser = ::getuid() == 0 ? StringArray { "/usr/bin/setpriv", "--bounding-set=-dac_override,-dac_read_search,-fowner", "--" }
                                                : StringArray();
    Program program ({}, {}, asAUser);
    ASSERT_TRUE (program.started);

    const auto start = waitForAnEndAfterABox (program);

    chmod (folder.getFullPathName().toRawUTF8(), S_IRWXU);
    ASSERT_TRUE (start.ended) << "the program did not end: " << start.seen();
    EXPECT_TRUE (start.told) << "no message about the lock file";
    EXPECT_FALSE (start.windowShown);
    EXPECT_TRUE (program.exitedWith (1));
    EXPECT_FALSE (settingFile().exists());
    EXPECT_TRUE (lockFile().isSymbolicLink());
}
} // namespace

namespace
{
struct EndSignal { const char* name; int number; };
const EndSignal endSignals[] { { "SIGTERM", SIGTERM }, { "SIGHUP", SIGHUP } };

// A plain kill and the end of the session quit as the close button does: the settings are written
// and the program ends with status 0, not at once with 143 or 129.
TEST_F (FerrovelProgram, TermAndHangUpAtIdleQuitThroughTheNormalShutdown)
{
    for (const auto& endSignal : endSignals)
    {
        SCOPED_TRACE (endSignal.name);
        settingFile().deleteFile();
        Program program;
        ASSERT_TRUE (program.started);
        ASSERT_NE (0u, waitForMainWindow().window) << "no main window appeared";

        program.signal (endSignal.number);
        ASSERT_TRUE (waitFor ([&] { return program.hasExited(); })) << "the program did not quit";
        EXPECT_TRUE (program.exitedCleanly());
        expectSettingsWritten();
    }
}

// While a message box waits for the user (here the one that offers a newer version at start-up),
// the signal closes it and the program quits all the same.
TEST_F (FerrovelProgram, TermAndHangUpWhileAMessageBoxWaitsQuitThroughTheNormalShutdown)
{
    FerrovelTest::LoopbackHttpServer versions ([] (const FerrovelTest::LoopbackHttpServer::Request&) {
        return FerrovelTest::LoopbackHttpServer::Response::http (200, "9.9.9.9");
    });

    for (const auto& endSignal : endSignals)
    {
        SCOPED_TRACE (endSignal.name);
        settingFile().deleteFile();
        Program program (StringArray { "FERROVEL_VERSION_SERVER=" + String (versions.getBaseUrl()) });
        ASSERT_TRUE (program.started);
        ASSERT_TRUE (waitFor ([] { return ! X11Windows::find ("Ferrovel update", 100, 50).empty(); })) << "no update box appeared";

        program.signal (endSignal.number);
        ASSERT_TRUE (waitFor ([&] { return program.hasExited(); })) << "the program did not quit";
        EXPECT_TRUE (program.exitedCleanly());
        expectSettingsWritten();
    }
}
} // namespace

namespace
{
using FerrovelTest::countCopyTemporaries;

/** A recorder attached at "/media/user/REC" of a device tree the program reads
    (FERROVEL_DEVICE_ROOT), with one large recording in its first session folder. */
struct RecorderWithALargeRecording
{
    RecorderWithALargeRecording()
    {
        using FerrovelTest::FakeDeviceTree;
        const auto usb = FakeDeviceTree::usbDevicePath ("2-4");
        devices.addUsbDevice ("2-4", "2e4b", "0c53", "0120");
        devices.addDisk ({ "sdw", usb + "/2-4:1.0/host8/target8:0:0/8:0:0:0", "JEXA    ", "R7VX            ", "0100", "1",
                           "8:97", "15523840" });
        devices.setMountTable ({ FakeDeviceTree::mountLine (22, "0:25", "/", "tmpfs", "tmpfs"),
                                 FakeDeviceTree::mountLine (95, "8:97", "/media/user/REC", "vfat", "/dev/sdw1") });
        EXPECT_TRUE (recording.getParentDirectory().createDirectory() && recording.create().wasOk());
        // Long enough that the copy is still under way when the test has seen it begin.
        EXPECT_EQ (0, ::truncate (recording.getFullPathName().toRawUTF8(), (off_t) 2 * 1024 * 1024 * 1024));
    }

    ~RecorderWithALargeRecording() { recording.deleteFile(); }

    FerrovelTest::FakeDeviceTree devices { "copy-recorder" };
    File recording = devices.file ("/media/user/REC/DCIM/100_JEXA/A001.mov");
};

// A copy from the recorder (its tile dragged onto the media folder's entry) is under way when the
// signal comes: the copy stops and its temporary goes, nothing is left under the recording's name,
// and the program quits as a close does.
TEST_F (FerrovelProgram, TermAndHangUpDuringACopyStopItRemoveItsTemporaryAndQuit)
{
    const RecorderWithALargeRecording recorder;
    const File media (getMediaFolderPath());

    for (const auto& endSignal : endSignals)
    {
        SCOPED_TRACE (endSignal.name);
        settingFile().deleteFile();
        ASSERT_TRUE (media.deleteRecursively() && media.createDirectory());
        Program program (StringArray { "FERROVEL_DEVICE_ROOT=" + recorder.devices.getRoot().getFullPathName() });
        ASSERT_TRUE (program.started);
        const auto window = waitForMainWindow();
        ASSERT_NE (0u, window.window) << "no main window appeared";

        // The recorder's session folder is current: its one tile, and the media folder's entry
        // below the recorder's and the desktop's in the tree, where the window lays them out.
        const int tileX = window.x + 337, tileY = window.y + 165;
        const int mediaEntryX = window.x + 90, mediaEntryY = window.y + 171;
        ASSERT_TRUE (X11Pointer::dragAndDrop (tileX, tileY, mediaEntryX, mediaEntryY)) << "no pointer to drag with";
        ASSERT_TRUE (waitFor ([&] { return countCopyTemporaries (media) == 1; })) << "no copy began";

        program.signal (endSignal.number);
        ASSERT_TRUE (waitFor ([&] { return program.hasExited(); })) << "the program did not quit";
        EXPECT_TRUE (program.exitedCleanly());
        expectSettingsWritten();
        EXPECT_EQ (0, countCopyTemporaries (media));
        EXPECT_FALSE (media.getChildFile ("A001.mov").exists());
        EXPECT_TRUE (recorder.recording.existsAsFile());
    }
}
} // namespace

namespace
{
/** The media folder of this test's home holding a link to "/", one to "/proc" and a web of fifteen
    folders (a tree four deep) holding 28 links that point at each other's parents; removed again
    when it goes (links only: nothing they lead to). */
struct MediaFolderWithLinks
{
    MediaFolderWithLinks()
    {
        EXPECT_TRUE (media.deleteRecursively (false) && media.createDirectory().wasOk());
        EXPECT_TRUE (File ("/").createSymbolicLink (media.getChildFile ("to-root"), true));
        EXPECT_TRUE (File ("/proc").createSymbolicLink (media.getChildFile ("to-proc"), true));

        std::vector<File> folders (16);
        folders[1] = media.getChildFile ("web/n1");
        for (size_t n = 2; n <= 15; ++n)
            folders[n] = folders[n / 2].getChildFile ("n" + String ((int) n));
        for (size_t n = 1; n <= 15; ++n)
            EXPECT_TRUE (folders[n].createDirectory().wasOk());
        for (size_t n = 1; n <= 14; ++n)
            for (size_t k = 1; k <= 2; ++k)
            {
                const auto other = (n * 3 + k * 5) % 15 + 1;
                EXPECT_TRUE (folders[other].getParentDirectory().createSymbolicLink (
                    folders[n].getChildFile ("to-parent-of-n" + String ((int) other) + "-" + String ((int) k)), false));
            }
    }

    ~MediaFolderWithLinks()
    {
        media.deleteRecursively (false);
        media.createDirectory();
    }

    const File media { getMediaFolderPath() };
};

// Links that lead out to "/" and "/proc", and round and round a web of folders, cost the start
// nothing: a SIGTERM while the splash shows quits with status 0, and so does one once the main
// window shows.
TEST_F (FerrovelProgram, LinksInTheMediaFolderDoNotHoldUpTheStartOrAnEndSignal)
{
    const MediaFolderWithLinks links;

    {
        SCOPED_TRACE ("at the splash");
        Program program;
        ASSERT_TRUE (program.started);
        ASSERT_TRUE (waitFor ([] { return splashIsShown(); })) << "no splash appeared";
        program.signal (SIGTERM);
        ASSERT_TRUE (waitFor ([&] { return program.hasExited(); })) << "the program did not quit";
        EXPECT_TRUE (program.exitedCleanly());
    }

    {
        SCOPED_TRACE ("with the main window");
        settingFile().deleteFile();
        Program program;
        ASSERT_TRUE (program.started);
        ASSERT_NE (0u, waitForMainWindow().window) << "no main window appeared within " << waitLimitMs << " ms";
        program.signal (SIGTERM);
        ASSERT_TRUE (waitFor ([&] { return program.hasExited(); })) << "the program did not quit";
        EXPECT_TRUE (program.exitedCleanly());
        expectSettingsWritten();
    }
}
} // namespace

namespace
{
/** Starts the program as a user other than the superuser would: without the powers to pass over
    permissions (when the tests run as the superuser). */
StringArray launcherAsAUser()
{
    return ::getuid() == 0 ? StringArray { "/usr/bin/setpriv", "--bounding-set=-dac_override,-dac_read_search,-fowner", "--" }
                           : StringArray();
}

// While a copy runs, its lock file is made read-only or given to someone else (as a user or the
// superuser might): a second start still finds it held, leaves it as it is and ends without a window.
TEST_F (FerrovelProgram, ARunningCopysLockMadeReadOnlyOrGivenAwayStillKeepsASecondCopyOut)
{
    const auto path = lockFile().getFullPathName();

    struct Case { const char* what; std::function<bool()> change; bool needsSuperuser; };
    const Case cases[] {
        { "made read-only (0444)", [&] { return chmod (path.toRawUTF8(), 0444) == 0; }, false },
        { "given to another owner (0600)", [&] { return chown (path.toRawUTF8(), 65534, (gid_t) -1) == 0; }, true },
    };

    StringArray notRun;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        if (c.needsSuperuser && ::getuid() != 0)
        {
            notRun.add (c.what);
            continue;
        }

        Program first;
        ASSERT_TRUE (first.started);
        ASSERT_NE (0u, waitForMainWindow().window) << "no main window appeared";
        ASSERT_TRUE (c.change());
        struct stat changed {};
        ASSERT_EQ (0, ::lstat (path.toRawUTF8(), &changed));

        Program second ({}, {}, launcherAsAUser());
        ASSERT_TRUE (second.started);
        EXPECT_TRUE (waitFor ([&] { return second.hasExited(); })) << "the second start did not end";
        EXPECT_TRUE (second.exitedCleanly());
        EXPECT_EQ (1u, findMainWindows().size());

        struct stat now {};
        ASSERT_EQ (0, ::lstat (path.toRawUTF8(), &now));
        EXPECT_EQ (changed.st_ino, now.st_ino) << "the running copy's lock file was replaced";
        EXPECT_EQ (changed.st_mode, now.st_mode);
        EXPECT_EQ (changed.st_uid, now.st_uid);

        for (const auto& window : findMainWindows())
            X11Windows::requestClose (window.window);
        ASSERT_TRUE (waitFor ([&] { return first.hasExited(); })) << "the program did not quit";
        EXPECT_TRUE (first.exitedCleanly());
    }

    if (! notRun.isEmpty())
        GTEST_SKIP() << "Giving a file to another owner needs the superuser; not run: " << notRun.joinIntoString ("; ");
}

// A start stopped while it holds the lock folder's turn (here a process stopped as such a start
// would be) does not keep a later start waiting for good: that one says so in a box and ends with
// status 1, without a window. Continued, the stopped one runs as the user's copy, and a start after
// that finds it running.
TEST_F (FerrovelProgram, AStartStoppedInTheLockFoldersTurnMakesALaterOneTellAndEnd)
{
    ASSERT_TRUE (lockFile().getParentDirectory().deleteRecursively() && lockFile().getParentDirectory().createDirectory());
    ASSERT_EQ (0, chmod (lockFile().getParentDirectory().getFullPathName().toRawUTF8(), S_IRWXU));

    FerrovelTest::StoppedLockFolderHolder stopped;
    ASSERT_TRUE (stopped.isStopped()) << "the holder did not stop in the folder's turn";

    Program kept;
    ASSERT_TRUE (kept.started);
    const auto start = waitForAnEndAfterABox (kept);
    ASSERT_TRUE (start.ended) << "the start kept waiting did not end";
    EXPECT_TRUE (start.told) << "no message about the lock file";
    EXPECT_FALSE (start.windowShown);
    EXPECT_TRUE (kept.exitedWith (1));
    EXPECT_FALSE (settingFile().exists());

    ASSERT_TRUE (stopped.continueAndStart()) << "the continued start did not take the lock";
    Program afterwards;
    ASSERT_TRUE (afterwards.started);
    EXPECT_TRUE (waitFor ([&] { return afterwards.hasExited(); })) << "the start beside the running copy did not end";
    EXPECT_TRUE (afterwards.exitedCleanly());
    EXPECT_TRUE (findMainWindows().empty());
}
} // namespace

namespace
{
/** A start that ends with a box, and what it ends with once the box is closed. */
struct StartUpBox
{
    const char* name;
    const char* title;
    std::function<void()> prepare, restore;
    StringArray environment;
    int exitStatus;
};

File lockFolder() { return FerrovelTest::testHome().getChildFile (".local/state/Ferrovel"); }

const StartUpBox startUpBoxes[] = {
    { "lock folder box", "Ferrovel",
      [] { lockFolder().deleteRecursively(); lockFolder().createDirectory(); chmod (lockFolder().getFullPathName().toRawUTF8(), 0777); },
      [] { chmod (lockFolder().getFullPathName().toRawUTF8(), S_IRWXU); }, {}, 1 },
    // Closing the question declines the installer; the start ends all the same.
    { "movie runtime question", "Movie runtime needed", [] {}, [] {}, { "FERROVEL_MOVIE_RUNTIME_VERSION=absent" }, 0 },
};

/** When the close request comes after the box's window is first mapped. */
struct CloseMoment
{
    const char* name;
    int delayMs;
};

const CloseMoment closeMoments[] = { { "at the first map", 0 }, { "a second after the first map", 1000 } };

// One close request, sent by another client as a window manager sends it, ends a start-up box
// whenever it comes, even the moment the box's window is first mapped.
TEST_F (FerrovelProgram, OneCloseRequestEndsAStartUpBoxWheneverItComes)
{
    for (const auto& box : startUpBoxes)
        for (const auto& moment : closeMoments)
        {
            SCOPED_TRACE (String (box.name) + ", " + moment.name);
            box.prepare();
            FerrovelTest::CloseAtFirstMap closer (box.title, moment.delayMs);
            ASSERT_TRUE (closer.isWatching());
            Program program (box.environment);
            ASSERT_TRUE (program.started);

            const bool ended = waitFor ([&] { return program.hasExited(); });
            box.restore();
            EXPECT_TRUE (closer.hasSent()) << "no box titled \"" << box.title << "\" was mapped";
            EXPECT_TRUE (ended) << "the program did not end: its box got its one close request and stayed";
            if (ended)
                EXPECT_TRUE (program.exitedWith (box.exitStatus));
        }
}

/** How busy the program's cores are while it starts. */
struct StartLoad
{
    const char* name;
    int busyLoops;
};

const StartLoad startLoads[] = { { "quiet", 0 }, { "two busy loops on the program's cores", 2 } };
constexpr int startsPerCase = 5;
constexpr int treeWalkStartsPerLoad = 15;

/** Who made the close protocol's atoms before the program starts. */
enum class ProtocolAtoms { madeAsTheCloseIsSent, heldByAnotherClient };

/** One start on a fresh display of its own that meets the box, under the load, with a client that sends
    the box one close request the moment it sees it as the sighting says: the request must end the box
    and the program with the box's status. */
void expectTheFirstCloseToEndTheBox (const StartUpBox& box, const StartLoad& load, FerrovelTest::CloseAtFirstMap::Sighting sighting,
                                     ProtocolAtoms atoms)
{
    const FerrovelTest::PrivateXServer display;
    if (display.getName().empty())
        GTEST_SKIP() << "No virtual X server (Xvfb) of the test's own could be started.";

    std::optional<FerrovelTest::HeldProtocolAtoms> heldAtoms;
    if (atoms == ProtocolAtoms::heldByAnotherClient)
    {
        heldAtoms.emplace (display.getName());
        ASSERT_TRUE (heldAtoms->areHeld());
    }

    const FerrovelTest::BusyLoops busy (load.busyLoops);
    box.prepare();
    FerrovelTest::CloseAtFirstMap closer (box.title, 0, display.getName(), sighting);
    ASSERT_TRUE (closer.isWatching());
    StringArray environment (box.environment);
    environment.add ("DISPLAY=" + String (display.getName()));
    Program program (environment);
    ASSERT_TRUE (program.started);

    const bool ended = waitFor ([&] { return program.hasExited(); });
    box.restore();
    ASSERT_TRUE (closer.hasSent()) << "no box titled \"" << box.title << "\" was seen";
    ASSERT_TRUE (ended) << "the program did not end: its box got its one close request and stayed";
    EXPECT_TRUE (program.exitedWith (box.exitStatus));
}

// Without a window manager nobody may have made the close protocol's atoms when the program starts:
// the client that closes the box makes them as it sends its request, the moment the box is first
// mapped. That request ends the box all the same, start after start, also on busy cores.
TEST_F (FerrovelProgram, ACloseFromTheFirstClientToSpeakTheProtocolEndsAStartUpBoxAtItsFirstMap)
{
    for (const auto& box : startUpBoxes)
        for (const auto& load : startLoads)
            for (int start = 1; start <= startsPerCase; ++start)
            {
                SCOPED_TRACE (String (box.name) + ", " + load.name + ", start " + String (start));
                ASSERT_NO_FATAL_FAILURE (expectTheFirstCloseToEndTheBox (box, load, FerrovelTest::CloseAtFirstMap::Sighting::mapNotify,
                                                                         ProtocolAtoms::madeAsTheCloseIsSent));
                if (IsSkipped())
                    return;
            }
}

// As test tools and automation close a box: with the protocol's atoms made beforehand by a client
// that stays connected, another client walks the window tree from the root every 2 ms and sends one
// close request to the first window of the box's title whose map state is viewable, without waiting
// for any report of the map. That request ends the box, start after start, also on busy cores.
TEST_F (FerrovelProgram, ACloseSentTheMomentTheTreeShowsAStartUpBoxViewableEndsIt)
{
    for (const auto& load : startLoads)
        for (int start = 1; start <= treeWalkStartsPerLoad; ++start)
        {
            const auto& box = startUpBoxes[start % numElementsInArray (startUpBoxes)];
            SCOPED_TRACE (String (box.name) + ", " + load.name + ", start " + String (start));
            ASSERT_NO_FATAL_FAILURE (expectTheFirstCloseToEndTheBox (box, load, FerrovelTest::CloseAtFirstMap::Sighting::viewableInTree,
                                                                     ProtocolAtoms::heldByAnotherClient));
            if (IsSkipped())
                return;
        }
}
} // namespace
