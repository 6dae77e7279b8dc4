// What the benchmark programs that open a window share: a 1080p H.264 movie made once, a component
// shown in a real borderless window, the message loop run until a condition holds, and the start
// of such a program. JUCE's message thread only.
#pragma once

#include <benchmark/benchmark.h>

#include <JuceHeader.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "shell/settings/ApplicationState.h"
#include "unit/MovieFixtures.h"

namespace WindowBench
{
/** 1920x1080 H.264 at 30 frames per second with a key frame every second, of the given length. */
inline MovieFixtures::Recipe hdRecipe (int frames)
{
    MovieFixtures::Recipe r;
    r.videoCodec = "libx264";
    r.width = 1920;
    r.height = 1080;
    r.frameRate = { 30, 1 };
    r.frames = frames;
    r.gop = 30;
    return r;
}

/** The file, written from the recipe unless it exists; says on stderr what could not be made. */
inline File ensureMovie (const File& file, const MovieFixtures::Recipe& recipe, const char* what)
{
    if (! file.existsAsFile() && ! MovieFixtures::write (file.getFullPathName().toStdString(), recipe))
        std::fprintf (stderr, "could not make %s\n", what);
    return file;
}

/** Runs the message loop until the condition holds; false once boundMs have passed without it. */
template <typename Condition>
bool waitUntil (Condition condition, int boundMs)
{
    const auto end = Time::getMillisecondCounter() + (uint32) boundMs;
    while (! condition())
    {
        if (Time::getMillisecondCounter() > end)
            return false;
        MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    return true;
}

/** Content filling a shown borderless window of width x height, the current file being the movie.
    The content itself is left hidden: showing it is what the benchmarks start from. */
template <typename Content>
struct ContentWindow
{
    ContentWindow (const File& movie, int width, int height)
    {
        ApplicationState::setCurrentFolder (movie.getParentDirectory());
        ApplicationState::setCurrentFileName (movie.getFileName());
        window.setUsingNativeTitleBar (false);
        window.setTitleBarHeight (0);
        window.setContentNonOwned (&holder, false);
        window.setBounds (0, 0, width, height);
        holder.setBounds (0, 0, width, height);
        holder.addChildComponent (content);
        content.setBounds (0, 0, width, height);
        window.setVisible (true);
    }

    ~ContentWindow()
    {
        content.setVisible (false);
        window.clearContentComponent();
    }

    Component holder;
    Content content;
    DocumentWindow window { "bench", Colours::grey, 0 };
};

/** Starts a window benchmark program in folders of its own below the system's temporary folder: its
    HOME (the program's settings, temporary files and error log), TMPDIR and XDG_RUNTIME_DIR (where the
    sound server's client and the desktop's helpers put their files), so that a run leaves nothing in
    the user's folders; Google Benchmark initialised, and JUCE allowed to start without an application.
    Returns the run's folder, for the program to delete at its end. */
inline File startProgram (const char* name, int* argc, char** argv)
{
    const char* tmp = std::getenv ("TMPDIR");
    std::string pattern = std::string (tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/" + name + "_XXXXXX";
    if (::mkdtemp (pattern.data()) == nullptr)
    {
        std::perror ("cannot make the benchmark's own folder");
        std::exit (1);
    }
    const File run (String::fromUTF8 (pattern.c_str()));
    const File home = run.getChildFile ("home"), temp = run.getChildFile ("tmp"), runtime = run.getChildFile ("run");
    home.createDirectory();
    temp.createDirectory();
    ::mkdir (runtime.getFullPathName().toRawUTF8(), S_IRWXU);   // the runtime folder is private by rule
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv ("TMPDIR", temp.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_RUNTIME_DIR", runtime.getFullPathName().toRawUTF8(), 1);
    benchmark::Initialize (argc, argv);
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    return run;
}
} // namespace WindowBench
