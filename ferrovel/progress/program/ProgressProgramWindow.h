#pragma once

#include <JuceHeader.h>

#include "progress/ProgressArguments.h"

/** The progress program's window: 350 x 150, always on top, at the place the application gave, with
    the message text of the given key in the given typeface and a bar that moves by the pace. A
    malformed argument gives the window centred on the screen, without text. Message thread only. */
class ProgressProgramWindow : public Component,
                              private Timer
{
public:
    /** parsed false: the argument was malformed. */
    ProgressProgramWindow (const ProgressArguments& arguments, bool parsed);
    ~ProgressProgramWindow() override;

    void paint (Graphics& g) override;
    void resized() override;

    const String& getMessageText() const noexcept { return messageText; }

private:
    void timerCallback() override;

    String messageText;
    Font messageFont;
    int pace = 1;
    double fill = 0;
    ProgressBar bar { fill };
    uint32 shownAt = 0;

    JUCE_DECLARE_NON_COPYABLE (ProgressProgramWindow)
};
