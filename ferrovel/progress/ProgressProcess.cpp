/*
 * Makes the pipe before launching the program that connects to it, and hands the caller a Pipe
 * that owns the child. Both ends derive the same path from the temporary folder. Failures travel
 * through beginWait, so the caller gets a Pipe to delete in those cases too.
 */
#include "progress/ProgressProcess.h"

#include "shell/settings/AppFolders.h"

namespace
{
// Created on first use; an empty File means that no override is set.
File& progressProgramOverride()
{
    static File program;
    return program;
}
} // namespace

String getProgressPipePath()
{
    return File (getTempFolderPath (false)).getChildFile ("FerrovelTrim").getFullPathName();
}

File getProgressPipeInputFifo() { return File (getProgressPipePath() + "_in"); }

File getProgressProgramFile()
{
    if (progressProgramOverride() != File())
        return progressProgramOverride();
    return File (getApplicationFolderPath()).getChildFile ("Progress");
}

void setProgressProgramFile (const File& program) { progressProgramOverride() = program; }

Pipe* startProgressProcess (const String& arguments, Component* waitingComponent)
{
    auto pipe = std::make_unique<Pipe> (waitingComponent);

    const auto pipePath = getProgressPipePath();
    File (pipePath).getParentDirectory().createDirectory();

    // FIFOs left by an earlier run would be reused but then never removed, and the program would
    // not see the pipe close.
    File (pipePath + "_in").deleteFile();
    File (pipePath + "_out").deleteFile();

    // The -1 sets no time limit on pipe reads and writes; true makes creation fail if a FIFO is
    // still there.
    if (! pipe->createPipe (pipePath, -1, true))
    {
        pipe->beginWait (nullptr, "cannot make the pipe \"" + pipePath + "\"");
        return pipe.release();
    }

    String failure;
    auto program = ChildProgram::start (getProgressProgramFile().getFullPathName(), { arguments }, &failure);
    pipe->beginWait (std::move (program), failure);
    return pipe.release();
}

Pipe* stopProgressProcess (Pipe* pipe)
{
    delete pipe;
    return nullptr;
}
