#pragma once

// shell/app: the application object, the main window, the splash, the main component and the
// player overlay. Start here: JUCEFerrovelApplication shows the Splash and builds the
// FerrovelWindow, whose MainComponent lays out the areas (modes/) and carries out their requests.

#include <JuceHeader.h>

class FerrovelWindow;

/** The application object: one instance at a time; shows the splash and the main window. */
class JUCEFerrovelApplication : public JUCEApplication
{
public:
    JUCEFerrovelApplication();
    ~JUCEFerrovelApplication() override;

    void initialise (const String& commandLine) override;
    void shutdown() override;
    const String getApplicationName() override { return "Ferrovel"; }
    const String getApplicationVersion() override { return "1.0"; }
    bool moreThanOneInstanceAllowed() override { return false; }

    /** A second start is ignored: this window is neither raised nor changed. */
    void anotherInstanceStarted (const String&) override {}

private:
    std::unique_ptr<FerrovelWindow> window;
};
