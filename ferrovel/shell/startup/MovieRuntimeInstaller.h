#pragma once

#include <JuceHeader.h>

/** Starts the movie runtime's installer program as a process of its own, without arguments and
    without a shell, detached so that it outlives the application, which quits next. False, with an
    error-log line, when the program is missing or cannot be started. Message thread. */
bool startMovieRuntimeInstaller (const File& installer);
