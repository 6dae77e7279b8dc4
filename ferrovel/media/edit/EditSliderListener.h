#pragma once

#include <JuceHeader.h>

class EditSlider;

/** Told of the user's changes to an EditSlider (never of changes made by code). Message thread. */
class EditSliderListener
{
public:
    virtual void editSliderValueChanged (EditSlider* slider) = 0;
    /** Writes the tooltip text for value into text, which arrives empty; empty hides the tooltip. */
    virtual void getEditSliderTooltip (EditSlider* slider, int value, String& text) = 0;
    /** A drag of the thumb ended, or a press beside the thumb moved the value. */
    virtual void editSliderReleased (EditSlider*) {}

protected:
    ~EditSliderListener() = default;
};
