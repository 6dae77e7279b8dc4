/*
 * Points HOME, TMPDIR and XDG_RUNTIME_DIR into a newly made folder and deletes that folder at the
 * end. The constructor saves the old values, builds the tree, changes the environment and last of
 * all publishes itself through the pointer that get() follows. Programs started meanwhile inherit
 * the redirected values unless given others.
 */
#include "support/TestEnvironment.h"

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace FerrovelTest
{
namespace
{
TestEnvironment* current = nullptr;

// Unset and set-but-empty both come back as an empty String, so the destructor unsets TMPDIR and
// XDG_RUNTIME_DIR in either case.
String readEnv (const char* name)
{
    const char* value = std::getenv (name);
    return value != nullptr ? String::fromUTF8 (value) : String();
}
} // namespace

TestEnvironment::TestEnvironment()
    : previousHome (readEnv ("HOME")), previousTmp (readEnv ("TMPDIR")), previousRuntime (readEnv ("XDG_RUNTIME_DIR"))
{
    const String base = previousTmp.isNotEmpty() ? previousTmp : String ("/tmp");
    char pattern[4096];
    snprintf (pattern, sizeof (pattern), "%s/ferrovel-test-XXXXXX", base.toRawUTF8());
    // mkdtemp fills in the X's within pattern and creates the folder with mode 0700, giving for
    // example /tmp/ferrovel-test-a1B2c3.
    const char* made = mkdtemp (pattern);

    // Without a folder of its own a test could write into (and at the end delete) shared files.
    if (made == nullptr)
    {
        std::fprintf (stderr, "Cannot make a private test folder below %s\n", base.toRawUTF8());
        std::abort();
    }

    root = File (String::fromUTF8 (made));
    home = root.getChildFile ("home");
    temp = root.getChildFile ("tmp");
    runtime = root.getChildFile ("run");
    home.createDirectory();
    temp.createDirectory();
    // A runtime folder must be open to its owner alone, so the mode is given explicitly.
    mkdir (runtime.getFullPathName().toRawUTF8(), S_IRWXU);
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv ("TMPDIR", temp.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_RUNTIME_DIR", runtime.getFullPathName().toRawUTF8(), 1);
    current = this;
}

TestEnvironment::~TestEnvironment()
{
    current = nullptr;
    root.deleteRecursively();
    if (previousHome.isNotEmpty())
        setenv ("HOME", previousHome.toRawUTF8(), 1);
    if (previousTmp.isNotEmpty())
        setenv ("TMPDIR", previousTmp.toRawUTF8(), 1);
    else
        unsetenv ("TMPDIR");
    if (previousRuntime.isNotEmpty())
        setenv ("XDG_RUNTIME_DIR", previousRuntime.toRawUTF8(), 1);
    else
        unsetenv ("XDG_RUNTIME_DIR");
}

// A second call with the same name empties the folder the first one returned.
File TestEnvironment::makeScratchFolder (const String& name) const
{
    auto folder = temp.getChildFile (name);
    folder.deleteRecursively();
    folder.createDirectory();
    return folder;
}

TestEnvironment& TestEnvironment::get()
{
    jassert (current != nullptr);
    return *current;
}
} // namespace FerrovelTest
