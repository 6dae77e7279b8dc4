#pragma once

#include <JuceHeader.h>

#include <sys/types.h>

/** Starts one program from an argument list, never through a shell: each argument reaches the
    program as one argument, whatever blanks, quotes or ";" it holds.

    The program is looked for on PATH unless it holds a "/". Whether it could be started is known
    on return: a missing or non-executable program fails here, no child is left behind. The child
    gets none of this process's descriptors beyond standard input, output and error (so it holds
    no pipe, lock or socket of ours open), an empty signal mask and default signal dispositions.

    The caller owns the child: it must reap it (waitpid) or hand it to someone who does. */
namespace ProgramSpawn
{
struct Options
{
    bool newSession = false;  // the child leads a session of its own (outlives our terminal)
};

/** The child's process id, or -1 when the program could not be started (errorText says why). */
pid_t start (const String& program, const StringArray& arguments, Options options, String* errorText = nullptr);
} // namespace ProgramSpawn
