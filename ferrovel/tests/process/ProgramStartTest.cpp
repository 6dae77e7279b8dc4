/*
 * Starts real programs through ChildProgram, which hands back an object that owns the child, and
 * through DetachedProgram, which hands back only a process id, then checks from outside what
 * became of them: arguments, session, exit codes, open descriptors and entries left in /proc.
 * Children act in their own time, so a test polls with waitUntilProgramStartCondition wherever the
 * start or stop call does not itself guarantee the result. The argument test runs over both ways
 * of starting through starters(); the others call the two classes directly.
 */
#include "platform/process/ChildProgram.h"
#include "platform/process/DetachedProgram.h"
#include "support/ChildProcesses.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// Generous bound for a condition that a child brings about; the tests wait for the condition, never
// for a time.
constexpr int programStartConditionLimitMs = 60000;

// The condition is tested before the clock, so one that already holds returns without a sleep, and
// one met during the last sleep still counts even if the limit has passed by then.
bool waitUntilProgramStartCondition (const std::function<bool()>& condition)
{
    const auto end = Time::getMillisecondCounter() + (uint32) programStartConditionLimitMs;
    while (! condition())
    {
        if (Time::getMillisecondCounter() >= end)
            return false;
        Thread::sleep (2);
    }
    return true;
}

File procEntry (pid_t pid) { return File ("/proc/" + String (pid)); }

// True while the process exists in any state, zombie included.
bool processExists (pid_t pid) { return procEntry (pid).exists(); }

// Until exec has happened a forked child still carries this program's name, so polling for "sleep"
// tells that the new program has taken over. The trim drops the newline the kernel adds; a process
// that is gone gives an empty name.
String processName (pid_t pid) { return procEntry (pid).getChildFile ("comm").loadFileAsString().trim(); }

// Holds no slash, so the whole text is a valid file name. Split at its first blank, it would make
// a file called "a" instead.
const String hostileArgument = "a b 'q' \"d\"; touch evil $(touch evil2) `touch evil3` | >x";

using Starter = std::function<bool (const StringArray&)>;

struct NamedStarter
{
    const char* name;
    Starter start;
};

const std::vector<NamedStarter>& starters()
{
    static const std::vector<NamedStarter> table {
        { "owned", [] (const StringArray& arguments)
          {
              // The owned start returns after touch has ended with 0, the detached one as soon as
              // it has a process id. The file may be missing at that point, which is why the test
              // polls for it.
              auto child = ChildProgram::start ("touch", arguments);
              return child != nullptr && child->waitForExit (programStartConditionLimitMs) && child->getExitCode() == 0;
          } },
        { "detached", [] (const StringArray& arguments) { return DetachedProgram::start ("touch", arguments) > 0; } },
    };
    return table;
}
} // namespace

TEST (ProgramStart, ArgumentWithBlanksQuotesAndSemicolonArrivesAsOneArgumentAndRunsNothing)
{
    for (const auto& starter : starters())
    {
        SCOPED_TRACE (starter.name);
        const auto folder = FerrovelTest::TestEnvironment::get().makeScratchFolder ("hostile-argument");
        const auto expected = folder.getChildFile (hostileArgument);
        ASSERT_TRUE (starter.start ({ expected.getFullPathName() }));
        ASSERT_TRUE (waitUntilProgramStartCondition ([&] { return expected.existsAsFile(); }));

        Array<File> made;
        folder.findChildFiles (made, File::findFilesAndDirectories, true);
        ASSERT_EQ (made.size(), 1);
        EXPECT_EQ (made[0].getFileName(), hostileArgument);
    }
}

TEST (ProgramStart, MissingOrUnrunnableProgramFailsAtOnceAndLeavesNoChild)
{
    const auto folder = FerrovelTest::TestEnvironment::get().makeScratchFolder ("unrunnable");
    const auto notExecutable = folder.getChildFile ("plain.txt");
    // Never given execute permission, so exec must refuse it although the file exists.
    ASSERT_TRUE (notExecutable.replaceWithText ("#!/bin/sh\ntouch ran\n"));

    const StringArray programs { "ferrovel-no-such-program", "/nonexistent/folder/program",
                                 notExecutable.getFullPathName(), folder.getFullPathName(), "" };
    for (const auto& program : programs)
    {
        SCOPED_TRACE (program.toStdString());
        // Fresh strings for each program, so that a message from the previous round cannot satisfy
        // the checks below.
        String ownedError, detachedError;
        EXPECT_EQ (ChildProgram::start (program, { "x" }, &ownedError), nullptr);
        EXPECT_EQ (DetachedProgram::start (program, { "x" }, &detachedError), -1);
        EXPECT_TRUE (ownedError.isNotEmpty());
        EXPECT_TRUE (detachedError.isNotEmpty());

        // No child was left behind, not even a copy of this program that failed to become another.
        const auto self = File ("/proc/self/comm").loadFileAsString().trim();
        EXPECT_TRUE (FerrovelTest::childProcessesNamed ({ self, "touch" }).isEmpty());
    }
}

TEST (ProgramStart, DetachedChildLeadsASessionOfItsOwnAndIsReapedWhenItEnds)
{
    const auto pid = DetachedProgram::start ("sleep", { "1000" });
    ASSERT_GT (pid, 0);
    ASSERT_TRUE (waitUntilProgramStartCondition ([&] { return processName (pid) == "sleep"; }));
    // A session leader's session id equals its own process id.
    EXPECT_EQ (::getsid (pid), pid);
    EXPECT_NE (::getsid (pid), ::getsid (0));

    ASSERT_EQ (::kill (pid, SIGKILL), 0);
    // Without a reaper the entry would stay as a zombie for as long as this program runs.
    EXPECT_TRUE (waitUntilProgramStartCondition ([&] { return ! processExists (pid); }));
}

TEST (ProgramStart, DetachedChildThatExitsByItselfLeavesNoZombie)
{
    const auto pid = DetachedProgram::start ("true", {});
    ASSERT_GT (pid, 0);
    EXPECT_TRUE (waitUntilProgramStartCondition ([&] { return ! processExists (pid); }));
}

TEST (ProgramStart, OwnedChildIsEndedAndReapedByStopAndByItsOwner)
{
    auto child = ChildProgram::start ("sleep", { "1000" });
    ASSERT_NE (child, nullptr);
    const auto first = child->getProcessId();
    EXPECT_TRUE (child->isRunning());
    child->stop (programStartConditionLimitMs);
    EXPECT_FALSE (child->isRunning());
    // An end by signal is reported as 128 plus its number: SIGTERM is 15, so 143.
    EXPECT_EQ (child->getExitCode(), 128 + SIGTERM);
    // Checked without polling: stop has to reap the child before it returns. The same goes for the
    // owner's destructor below.
    EXPECT_FALSE (processExists (first));

    child = ChildProgram::start ("sleep", { "1000" });
    ASSERT_NE (child, nullptr);
    const auto second = child->getProcessId();
    child.reset();
    EXPECT_FALSE (processExists (second));
}

TEST (ProgramStart, ChildThatIgnoresTheRequestToEndIsKilled)
{
    // The exec keeps the process id, so the shell itself becomes "sleep" under the id read below.
    auto child = ChildProgram::start ("sh", { "-c", "trap '' TERM; exec sleep 1000" });
    ASSERT_NE (child, nullptr);
    const auto pid = child->getProcessId();
    // Once it is "sleep", the ignored SIGTERM has been inherited through exec.
    ASSERT_TRUE (waitUntilProgramStartCondition ([&] { return processName (pid) == "sleep"; }));
    // After 20 ms without an end, SIGKILL (9) has to follow, giving 137. Stopped before the trap
    // was set, the shell would die of SIGTERM and give 143.
    child->stop (20);
    EXPECT_EQ (child->getExitCode(), 128 + SIGKILL);
    EXPECT_FALSE (processExists (pid));
}

TEST (ProgramStart, OwnedChildExitCodeIsKept)
{
    auto child = ChildProgram::start ("sh", { "-c", "exit 7" });
    ASSERT_NE (child, nullptr);
    ASSERT_TRUE (child->waitForExit (programStartConditionLimitMs));
    EXPECT_EQ (child->getExitCode(), 7);
}

TEST (ProgramStart, ChildrenHoldNoDescriptorOfOurs)
{
    int ends[2];
    ASSERT_EQ (::pipe (ends), 0);  // inheritable on purpose

    auto owned = ChildProgram::start ("sleep", { "1000" });
    const auto detached = DetachedProgram::start ("sleep", { "1000" });
    ASSERT_NE (owned, nullptr);
    ASSERT_GT (detached, 0);

    // With every writer closed the reader sees the end at once; a child holding the write end
    // would keep it open.
    ::close (ends[1]);
    ::fcntl (ends[0], F_SETFL, O_NONBLOCK);
    char byte;
    // Zero means end of file. If a child still held the write end, the non-blocking read would
    // give -1 instead of hanging the test.
    EXPECT_EQ (::read (ends[0], &byte, 1), 0);
    ::close (ends[0]);

    ::kill (detached, SIGKILL);
}

TEST (ProgramStart, DesktopHandlerGetsThePathAsOneArgument)
{
    const auto folder = FerrovelTest::TestEnvironment::get().makeScratchFolder ("desktop-handler");
    const auto bin = folder.getChildFile ("bin");
    ASSERT_TRUE (bin.createDirectory());
    const auto record = folder.getChildFile ("opened.txt");
    const auto handler = bin.getChildFile ("xdg-open");
    ASSERT_TRUE (handler.replaceWithText ("#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"" + record.getFullPathName()
                                          + ".part\" && mv \"" + record.getFullPathName() + ".part\" \""
                                          + record.getFullPathName() + "\"\n",
                                          false, false, "\n"));
    ASSERT_TRUE (handler.setExecutePermission (true));
    // Copied into a String because setenv may invalidate what getenv returned, and the old value
    // is needed to restore PATH for later tests in this process.
    const String previousPath = std::getenv ("PATH");
    ::setenv ("PATH", (bin.getFullPathName() + ":" + previousPath).toRawUTF8(), 1);

    const auto document = folder.getChildFile ("My Manual; rm -rf x.pdf");
    ASSERT_TRUE (document.replaceWithText ("pdf"));
    EXPECT_TRUE (DetachedProgram::openWithDesktopHandler (document));
    ASSERT_TRUE (waitUntilProgramStartCondition ([&] { return record.existsAsFile(); }));
    // Split at its blanks, the document's name alone would raise the count from 1 to 5.
    EXPECT_EQ (record.loadFileAsString(), "1|" + document.getFullPathName());

    String error;
    EXPECT_FALSE (DetachedProgram::openWithDesktopHandler (folder.getChildFile ("missing.pdf"), &error));
    EXPECT_TRUE (error.isNotEmpty());
    ::setenv ("PATH", previousPath.toRawUTF8(), 1);
}
