/*
 * Tests the life of the separate progress program, from its start with one text argument, through
 * its "Connect" message over a pair of FIFOs, to its end and the removal of those FIFOs.
 * startProgressProcess ties the pipe to a waiting component, whose modal loop returns 1 once the
 * program has connected and 0 when it fails or runs out of time. Some tests run the real program
 * and look for its X11 window; others put a small shell script in its place to send chosen bytes,
 * stay silent or leave. Each test stops the process before it checks for leftovers.
 */
#include "program/X11Windows.h"
#include "progress/ProgressArguments.h"
#include "progress/ProgressProcess.h"
#include "shell/settings/AppFolders.h"
#include "support/ChildProcesses.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>

namespace
{
// A bound for conditions that the program brings about; tests wait for conditions, not times.
constexpr int progressConditionLimitMs = 60000;

// Returns true as soon as the condition holds, which is tested before the first wait, and false
// once the limit has passed.
bool waitForProgressCondition (const std::function<bool()>& condition)
{
    const auto end = Time::getMillisecondCounter() + (uint32) progressConditionLimitMs;
    while (! condition())
    {
        if (Time::getMillisecondCounter() >= end)
            return false;
        // Runs the message loop for 5 ms instead of sleeping, so that messages the condition may
        // depend on are still delivered.
        MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

// A process that has ended keeps its entry under /proc until its parent has collected its status,
// so false means ended and collected.
bool progressProcessExists (pid_t pid) { return File ("/proc/" + String (pid)).exists(); }

String errorLogText()
{
    return File (getSettingFolderPath()).getChildFile ("ErrlogFerrovel.log").loadFileAsString();
}

// The programs these tests start: the progress program and the stand-ins' shells and commands.
bool noChildLeft()
{
    return FerrovelTest::childProcessesNamed ({ "Progress", "sh", "sleep", "leaves" }).isEmpty();
}

/** A program in place of the progress program, written as a small script: it records its arguments
    and then does what the test asks (send a framed message into the pipe, wait, or leave). */
struct StandInProgram
{
    File script, argumentRecord;

    explicit StandInProgram (const String& action)
    {
        const auto folder = FerrovelTest::TestEnvironment::get().makeScratchFolder ("stand-in");
        script = folder.getChildFile ("Progress");
        argumentRecord = folder.getChildFile ("arguments.txt");
        // The record holds the number of arguments, a bar and the first argument. It is written
        // under another name and then renamed, so a reader finds either no record or a complete
        // one.
        const String body = "#!/bin/sh\n"
                            "printf '%s|%s' \"$#\" \"$1\" > '" + argumentRecord.getFullPathName() + ".part'\n"
                            "mv '" + argumentRecord.getFullPathName() + ".part' '" + argumentRecord.getFullPathName() + "'\n"
                          + action + "\n";
        script.replaceWithText (body, false, false, "\n");
        script.setExecutePermission (true);
        setProgressProgramFile (script);
    }

    // Drops the script as the chosen program, so that later tests do not start it.
    ~StandInProgram() { setProgressProgramFile ({}); }

    /** A shell line writing one framed message with this payload into the pipe. */
    static String sendLine (const String& payload)
    {
        // A frame is four fixed bytes, the payload length as four bytes with the lowest first,
        // then the payload. Only the lowest length byte is filled in, so a payload must stay below
        // 256 characters: "Connect" has 7 and gives \007. The payload sits in a quoted printf
        // format, so it must hold no single quote, percent sign or backslash.
        return "printf '\\054\\236\\264\\362\\" + String::formatted ("%03o", payload.length()) + "\\000\\000\\000"
             + payload + "' > '" + getProgressPipeInputFifo().getFullPathName() + "'";
    }
};

class ProgressProcessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        waiting.setBounds (0, 0, 10, 10);
        // Allows the real program a slow start; tests about the time limit set their own value
        // afterwards.
        Pipe::setConnectTimeLimitMs (progressConditionLimitMs);
    }

    void TearDown() override
    {
        // The limit and the program file are static settings that outlive the fixture, so both are
        // set back even when a test has failed.
        Pipe::setConnectTimeLimitMs (20000);
        setProgressProgramFile ({});
    }

    String argumentText (const String& typeface = "Liberation Sans") const
    {
        return ProgressArguments::centredOver (2, { 100, 80, 850, 520 }, "TrimProcessingMessage", typeface).toText();
    }

    // The component whose modal loop each test runs; the loop's return value is the outcome of the
    // connection.
    Component waiting;
};
} // namespace

TEST_F (ProgressProcessTest, TheRealProgramShowsItsWindowAndTheWaitEndsWithOneOnConnect)
{
    ASSERT_TRUE (getProgressProgramFile().existsAsFile());
    auto* pipe = startProgressProcess (argumentText(), &waiting);
    ASSERT_NE (pipe, nullptr);
    ASSERT_NE (pipe->getProgram(), nullptr);

    EXPECT_EQ (waiting.runModalLoop(), 1);
    EXPECT_TRUE (pipe->hasConnected());
    EXPECT_TRUE (getProgressPipeInputFifo().exists());
    EXPECT_TRUE (getProgressPipeInputFifo().isAChildOf (File (getTempFolderPath (false))));

    ASSERT_TRUE (X11Windows::openDisplay());
    std::vector<X11Windows::Found> windows;
    // The window is mapped first and placed by the toolkit right after: wait for its place.
    waitForProgressCondition ([&]
    {
        // The argument asks for a place centred over a 850 x 520 area at (100, 80). For a 350 x
        // 150 window that gives x = 100 + (850 - 350) / 2 = 350 and y = 80 + (520 - 150) / 2 =
        // 265.
        windows = X11Windows::find ("Progress", 1, 1);
        return windows.size() == 1 && windows[0].width == 350 && windows[0].height == 150
            && windows[0].x == 350 && windows[0].y == 265;
    });
    // Stops the test here unless there is exactly one window, since the lines below read the first
    // entry.
    ASSERT_EQ (windows.size(), 1u);
    EXPECT_EQ (windows[0].width, 350);
    EXPECT_EQ (windows[0].height, 150);
    EXPECT_EQ (windows[0].x, 350);
    EXPECT_EQ (windows[0].y, 265);

    // The pipe's end is what tells the program to go: it leaves by itself, with status 0.
    auto* program = pipe->getProgram();
    // Read before the process is stopped; after that the test looks the process up by its number
    // alone.
    const auto pid = program->getProcessId();
    // Closes the connection but keeps the program object, which is still asked for its exit status
    // below.
    pipe->disconnect();
    EXPECT_FALSE (getProgressPipeInputFifo().exists());
    ASSERT_TRUE (program->waitForExit (progressConditionLimitMs));
    EXPECT_EQ (program->getExitCode(), 0);

    EXPECT_EQ (stopProgressProcess (pipe), nullptr);
    EXPECT_FALSE (progressProcessExists (pid));
    // The FIFO for the other direction, whose name is the pipe's path with "_out" added.
    EXPECT_FALSE (File (getProgressPipePath() + "_out").exists());
    EXPECT_TRUE (noChildLeft());
    EXPECT_TRUE (waitForProgressCondition ([&] { return X11Windows::find ("Progress", 1, 1).empty(); }));
    X11Windows::closeDisplay();
}

TEST_F (ProgressProcessTest, StoppingEndsTheProgramAndRemovesThePipe)
{
    auto* pipe = startProgressProcess (argumentText(), &waiting);
    ASSERT_EQ (waiting.runModalLoop(), 1);
    const auto pid = pipe->getProgram()->getProcessId();

    pipe = stopProgressProcess (pipe);
    EXPECT_EQ (pipe, nullptr);
    EXPECT_FALSE (progressProcessExists (pid));
    EXPECT_FALSE (getProgressPipeInputFifo().exists());
    EXPECT_FALSE (File (getProgressPipePath() + "_out").exists());
    EXPECT_TRUE (noChildLeft());
}

// A plain kill or the end of the session closes the program's window and its end of the pipe as a
// quit does: status 0 rather than 143 or 129, and nothing of its own left in the temporary folder.
TEST_F (ProgressProcessTest, TermAndHangUpEndTheRealProgramAsAQuitAndLeaveNothing)
{
    const File temporaries (getTempFolderPath (false));
    ASSERT_TRUE (X11Windows::openDisplay());

    for (const int number : { SIGTERM, SIGHUP })
    {
        SCOPED_TRACE (number);
        // Listed before the pipe is made, so that a FIFO left behind would show up as a difference
        // at the end of the round.
        const auto before = temporaries.findChildFiles (File::findFilesAndDirectories, true, "*");
        auto* pipe = startProgressProcess (argumentText(), &waiting);
        ASSERT_EQ (waiting.runModalLoop(), 1);
        // The signal must reach a program that is fully up; otherwise the wait for its window to
        // vanish could succeed before the window had appeared.
        ASSERT_TRUE (waitForProgressCondition ([] { return X11Windows::find ("Progress", 1, 1).size() == 1; }));
        auto* program = pipe->getProgram();
        const auto pid = program->getProcessId();

        ::kill (pid, number);
        ASSERT_TRUE (program->waitForExit (progressConditionLimitMs));
        // A shell reports death by a signal as 128 plus its number, hence 143 for SIGTERM (15) and
        // 129 for SIGHUP (1). Status 0 shows that the program handled the signal and left
        // normally.
        EXPECT_EQ (program->getExitCode(), 0);
        EXPECT_TRUE (waitForProgressCondition ([] { return X11Windows::find ("Progress", 1, 1).empty(); }));

        // The program has already gone here, so this also covers stopping a process that ended by
        // itself.
        pipe = stopProgressProcess (pipe);
        EXPECT_FALSE (progressProcessExists (pid));
        EXPECT_EQ (before, temporaries.findChildFiles (File::findFilesAndDirectories, true, "*"));
        EXPECT_TRUE (noChildLeft());
    }
    X11Windows::closeDisplay();
}

TEST_F (ProgressProcessTest, AMalformedArgumentGivesACentredWindowAndStillConnects)
{
    // This text has none of the expected fields, so the program gets no area to centre over and
    // has to fall back to the screen.
    auto* pipe = startProgressProcess ("no fields at all", &waiting);
    EXPECT_EQ (waiting.runModalLoop(), 1);

    ASSERT_TRUE (X11Windows::openDisplay());
    std::vector<X11Windows::Found> windows;
    const auto screen = Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    waitForProgressCondition ([&]
    {
        // 175 and 75 are half of the 350 x 150 window. On a user area of 1920 x 1080 at the
        // origin, the window belongs at (785, 465).
        windows = X11Windows::find ("Progress", 1, 1);
        return windows.size() == 1 && windows[0].x == screen.getCentreX() - 175 && windows[0].y == screen.getCentreY() - 75;
    });
    ASSERT_EQ (windows.size(), 1u);
    EXPECT_EQ (windows[0].width, 350);
    EXPECT_EQ (windows[0].x, screen.getCentreX() - 175);
    EXPECT_EQ (windows[0].y, screen.getCentreY() - 75);
    X11Windows::closeDisplay();

    stopProgressProcess (pipe);
    EXPECT_TRUE (noChildLeft());
}

TEST_F (ProgressProcessTest, StaleFifosOfAnEarlierRunAreReplacedAndRemoved)
{
    File (getTempFolderPath (false)).createDirectory();
    // Plain files take the two paths. A FIFO cannot be made where something already exists, so a
    // successful connection shows that they were replaced.
    ASSERT_TRUE (getProgressPipeInputFifo().replaceWithText ("stale"));
    ASSERT_TRUE (File (getProgressPipePath() + "_out").replaceWithText ("stale"));

    auto* pipe = startProgressProcess (argumentText(), &waiting);
    EXPECT_EQ (waiting.runModalLoop(), 1);
    stopProgressProcess (pipe);
    EXPECT_FALSE (getProgressPipeInputFifo().exists());
    EXPECT_FALSE (File (getProgressPipePath() + "_out").exists());
}

TEST_F (ProgressProcessTest, ATypefaceWithBlanksAndShellSignsArrivesAsOneArgument)
{
    // Must exist before the process is started, because its constructor selects the script as the
    // program.
    StandInProgram standIn (StandInProgram::sendLine ("Connect"));
    // If a shell read this text, the semicolon would end the command and the rest would create the
    // files x and y in the working directory.
    const auto text = argumentText ("IPA Gothic; touch x $(touch y)");
    auto* pipe = startProgressProcess (text, &waiting);
    EXPECT_EQ (waiting.runModalLoop(), 1);
    stopProgressProcess (pipe);

    // The leading 1 is the argument count: the blanks have not split the text.
    EXPECT_EQ (standIn.argumentRecord.loadFileAsString(), "1|" + text);
    EXPECT_FALSE (File::getCurrentWorkingDirectory().getChildFile ("x").exists());
    EXPECT_FALSE (File::getCurrentWorkingDirectory().getChildFile ("y").exists());
}

TEST_F (ProgressProcessTest, AConnectWithATrailingZeroByteEndsTheWait)
{
    // The length byte is octal 010, which is 8: the seven letters of "Connect" and the zero byte
    // after them.
    StandInProgram standIn ("printf '\\054\\236\\264\\362\\010\\000\\000\\000Connect\\000' > '"
                            + getProgressPipeInputFifo().getFullPathName() + "'\nexec sleep 1000");
    auto* pipe = startProgressProcess (argumentText(), &waiting);
    EXPECT_EQ (waiting.runModalLoop(), 1);
    stopProgressProcess (pipe);
    EXPECT_TRUE (noChildLeft());
}

TEST_F (ProgressProcessTest, AProgramThatNeverSaysConnectEndsTheWaitAtTheTimeLimit)
{
    struct Case
    {
        const char* name;
        String action;
    };
    const Case cases[] {
        { "lower case", StandInProgram::sendLine ("connect") + "\nexec sleep 1000" },
        { "silent", "exec sleep 1000" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        StandInProgram standIn (c.action);
        // Set before the start, and repeated in the log text expected below: the two have to
        // change together.
        Pipe::setConnectTimeLimitMs (300);
        auto* pipe = startProgressProcess (argumentText(), &waiting);
        EXPECT_EQ (waiting.runModalLoop(), 0);
        EXPECT_FALSE (pipe->hasConnected());
        // The timed-out program is still held by the pipe. It would sleep for 1000 s, so its
        // absence after the next call is the work of stopProgressProcess.
        const auto pid = pipe->getProgram()->getProcessId();
        stopProgressProcess (pipe);
        EXPECT_FALSE (progressProcessExists (pid));
        EXPECT_TRUE (noChildLeft());
        EXPECT_TRUE (errorLogText().contains ("did not connect within 300 ms"));
    }
}

TEST_F (ProgressProcessTest, AMissingOrFailingProgramEndsTheWaitAtOnce)
{
    // The time limit stays far beyond the test's own bound: only the failure can end these waits.
    Pipe::setConnectTimeLimitMs (std::numeric_limits<int>::max());

    struct Case
    {
        const char* name;
        File program;
        const char* logged;
    };
    const auto folder = FerrovelTest::TestEnvironment::get().makeScratchFolder ("failing-program");
    const auto leaving = folder.getChildFile ("leaves");
    // This program can be started but leaves without writing to the pipe, unlike the missing one,
    // which cannot be started at all.
    leaving.replaceWithText ("#!/bin/sh\nexit 3\n", false, false, "\n");
    leaving.setExecutePermission (true);
    const Case cases[] {
        { "missing", folder.getChildFile ("Progress"), "cannot start" },
        { "leaves at once", leaving, "ended before it connected" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setProgressProgramFile (c.program);
        auto* pipe = startProgressProcess (argumentText(), &waiting);
        EXPECT_EQ (waiting.runModalLoop(), 0);
        stopProgressProcess (pipe);
        EXPECT_TRUE (noChildLeft());
        EXPECT_TRUE (errorLogText().contains (c.logged));
        EXPECT_FALSE (getProgressPipeInputFifo().exists());
    }
}

TEST_F (ProgressProcessTest, APipeThatCannotBeMadeEndsTheWaitAtOnce)
{
    Pipe::setConnectTimeLimitMs (std::numeric_limits<int>::max());
    // A file in place of the temporary folder: no FIFO can be made below it.
    const auto temp = File (getTempFolderPath (false));
    // Removes the temporary folder with everything in it, so nothing that a later step needs may
    // be kept there.
    temp.deleteRecursively();
    ASSERT_TRUE (temp.replaceWithText ("not a folder"));

    auto* pipe = startProgressProcess (argumentText(), &waiting);
    EXPECT_EQ (waiting.runModalLoop(), 0);
    // Without a pipe no program is started, so there is no program object to ask for a process
    // number.
    EXPECT_EQ (pipe->getProgram(), nullptr);
    stopProgressProcess (pipe);
    EXPECT_TRUE (noChildLeft());
    EXPECT_TRUE (errorLogText().contains ("cannot make the pipe"));
    // Frees the path again, so that later tests can create the folder there.
    temp.deleteFile();
}
