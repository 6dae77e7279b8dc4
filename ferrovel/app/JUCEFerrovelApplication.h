#pragma once

// app: the top of the program, the one place that knows every mode: the application object, the
// main window, the splash, the main component, the work area holding the five modes (AreaWork), the
// player overlay, the start-up probe of the movie runtime and Main.cpp. Start here:
// JUCEFerrovelApplication shows the Splash and builds the FerrovelWindow, whose MainComponent lays
// out the areas (shell/modes/) and carries out their requests. May include every other folder;
// nothing includes app/.

#include <JuceHeader.h>

class FerrovelWindow;
class QueuedWindowEvents;
class Splash;

/** The application object: shows the splash and the main window. One copy runs per user: the
    program's entry point keeps the others out with a UserInstanceLock. */
class JUCEFerrovelApplication : public JUCEApplication
{
public:
    JUCEFerrovelApplication();
    ~JUCEFerrovelApplication() override;

    void initialise (const String& commandLine) override;
    void shutdown() override;
    const String getApplicationName() override { return "Ferrovel"; }
    const String getApplicationVersion() override { return "1.0"; }

    /** True: the toolkit's single-instance lock is one file for every account of the machine, so
        the entry point takes a lock of the user's own instead (UserInstanceLock). */
    bool moreThanOneInstanceAllowed() override { return true; }

    /** A second start is ignored: this window is neither raised nor changed. */
    void anotherInstanceStarted (const String&) override {}

private:
    std::unique_ptr<QueuedWindowEvents> queuedWindowEvents;
    std::unique_ptr<FerrovelWindow> window;
    Component::SafePointer<Splash> splash; // until it deletes itself
};
