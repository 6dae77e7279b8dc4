#pragma once

#include <JuceHeader.h>

namespace FerrovelTest
{
/** Gives the running test program a private HOME, TMPDIR and XDG_RUNTIME_DIR below the system temporary folder,
    and removes them when the program ends. Installed by the shared test main before any test runs. */
class TestEnvironment
{
public:
    TestEnvironment();
    ~TestEnvironment();

    File getHome() const { return home; }
    File getTemp() const { return temp; }

    /** A fresh, empty folder below the private temporary folder, for one test. */
    File makeScratchFolder (const String& name) const;

    static TestEnvironment& get();

private:
    File root, home, temp, runtime;
    String previousHome, previousTmp, previousRuntime;
};

/** The private HOME of this test program. */
inline File testHome() { return TestEnvironment::get().getHome(); }
} // namespace FerrovelTest
