#pragma once

#include <JuceHeader.h>

/** The dimmer that a busy mode lays over the whole main window (saving, uploading). */
class BlackComponent : public Component
{
public:
    BlackComponent() = default;

    void paint (Graphics& g) override;

    /** Black at 60 % opacity; the player overlay paints its margin the same way. */
    static void paintDimmed (Graphics& g);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BlackComponent)
};
