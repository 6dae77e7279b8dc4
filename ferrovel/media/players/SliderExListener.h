#pragma once

#include <JuceHeader.h>

class SliderEx;

/** Told of the user's changes to a SliderEx (never of changes made by code). Message thread. */
class SliderExListener
{
public:
    virtual void sliderExValueChanged (SliderEx* slider) = 0;
    /** Writes tooltip text into text; the full-screen bar asks but shows none. */
    virtual void getSliderExTooltip (SliderEx*, String&) {}
    /** A drag of the thumb ended, or a press beside the thumb moved the value. */
    virtual void sliderExReleased (SliderEx*) {}

protected:
    ~SliderExListener() = default;
};
