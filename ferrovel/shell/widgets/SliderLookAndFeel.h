#pragma once

#include <JuceHeader.h>

/** The look of the small volume slider that pops up from the players (PopupSlider). For now it
    draws as the toolkit's default look; its own drawing (framed dark box, gradient track, knob
    picture as thumb) is added with the program's other look-and-feels. */
class SliderLookAndFeel : public LookAndFeel_V2
{
public:
    SliderLookAndFeel() = default;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderLookAndFeel)
};
