#pragma once

#include <JuceHeader.h>

/** The start-up picture with the program's file version. It stays up at least 700 ms and deletes
    itself from its timer; one still alive when the application shuts down (a start that ended
    early) is closed by the application, before the toolkit takes the desktop down. */
class Splash : public Component,
               private Timer,
               public DeletedAtShutdown
{
public:
    Splash();
    ~Splash() override;

    /** Puts the splash on the desktop and lets it paint before the main window is built. */
    void show();

    const String& getVersionText() const { return versionText; }

    /** "1, 0, 0, 3" gives "1. 0. 0. 3": commas become dots and the first four parts are kept as
        they are; fewer than four parts give an empty text. */
    static String formatVersionText (const String& fileVersion);

    /** The 800 x 450 start-up picture, also shown by the version box. */
    static Image getPicture();

    void paint (Graphics& g) override;

private:
    void timerCallback() override;

    Time endTime;
    Image picture;
    String versionText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Splash)
};
