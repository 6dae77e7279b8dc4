/*
 * Turns a program name and argument list into one posix_spawnp call. The texts are copied into
 * storage that outlasts the call, then the descriptors, signal mask and signal dispositions for
 * the child are prepared. The spawn's return value alone decides between a process id and -1 with
 * an error text.
 */
#include "platform/process/ProgramSpawn.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <spawn.h>
#include <vector>

extern char** environ;

namespace ProgramSpawn
{
namespace
{
// Holds the argument vector in storage that lives until the spawn call returns.
struct ArgumentVector
{
    explicit ArgumentVector (const String& program, const StringArray& arguments)
    {
        texts.emplace_back (program.toStdString());
        for (const auto& argument : arguments)
            texts.emplace_back (argument.toStdString());
        // Pointers are taken only after the last text is in: a growing vector moves its strings,
        // and a short string may keep its characters inside itself, so earlier pointers would
        // dangle.
        for (auto& text : texts)
            pointers.push_back (text.data());
        // The argument vector must end with a null pointer.
        pointers.push_back (nullptr);
    }

    std::vector<std::string> texts;
    std::vector<char*> pointers;
};

String describeSpawnError (const String& program, int error)
{
    return "cannot start \"" + program + "\": " + String (std::strerror (error));
}
} // namespace

pid_t start (const String& program, const StringArray& arguments, Options options, String* errorText)
{
    if (program.isEmpty())
    {
        if (errorText != nullptr)
            *errorText = "cannot start a program without a name";
        return -1;
    }

    ArgumentVector argv (program, arguments);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init (&actions);
    posix_spawnattr_init (&attributes);

    // Only the standard streams pass to the child.
    posix_spawn_file_actions_addclosefrom_np (&actions, 3);

    sigset_t noSignals, allSignals;
    sigemptyset (&noSignals);
    sigfillset (&allSignals);
    posix_spawnattr_setsigmask (&attributes, &noSignals);
    posix_spawnattr_setsigdefault (&attributes, &allSignals);

    // The mask and default set stored above take effect only when these flags are set.
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (options.newSession)
        flags |= POSIX_SPAWN_SETSID;
    posix_spawnattr_setflags (&attributes, flags);

    pid_t child = -1;
    // The error number is the return value here; errno is not the place to look.
    const int error = posix_spawnp (&child, argv.pointers[0], &actions, &attributes, argv.pointers.data(), environ);

    posix_spawnattr_destroy (&attributes);
    posix_spawn_file_actions_destroy (&actions);

    if (error != 0)
    {
        if (errorText != nullptr)
            *errorText = describeSpawnError (program, error);
        return -1;
    }

    return child;
}
} // namespace ProgramSpawn
