#pragma once

#include <JuceHeader.h>

#include "progress/Pipe.h"

/** The two calls a mode makes around a long save on the message thread:

        auto* pipe = startProgressProcess (arguments, this);
        runModalLoop();                      // 1 once the program's window is up, 0 when it is not coming
        ... the work ...
        pipe = stopProgressProcess (pipe);

    startProgressProcess makes the pipe "FerrovelTrim" in the application's temporary folder (stale
    FIFOs of an earlier run are removed first) and starts the program "Progress" of the application
    folder with the argument text as its one argument (an argument list, never a shell). The caller
    owns the returned pipe, also when the pipe or the program failed: the modal loop then ends at
    once (see Pipe). stopProgressProcess deletes the pipe, which ends the program, and returns null;
    null in gives null out.

    Message thread only. */
Pipe* startProgressProcess (const String& arguments, Component* waitingComponent);
Pipe* stopProgressProcess (Pipe* pipe);

/** The path both ends give JUCE's pipe: the application's temporary folder + "FerrovelTrim"
    (the FIFOs are this path + "_in" and "_out"). */
String getProgressPipePath();

/** The FIFO the application reads and the program writes; it exists while the pipe is open. */
File getProgressPipeInputFifo();

/** The progress program: "Progress" in the application folder, unless a test has put another
    program in its place (an empty file restores the default). */
File getProgressProgramFile();
void setProgressProgramFile (const File& program);
