#pragma once

#include <JuceHeader.h>

#include <memory>

#include "shell/widgets/SliderLookAndFeel.h"

/** The players' volume slider (component name "Volume"), shown by its user in a pop-up window of
    its own. A plain press drags directly; with Shift held the value follows the mouse's movement
    (velocity mode). Drags beyond the slider's sides are ignored. Range, style and listener are the
    user's to set; the value starts at 0. Message thread only. */
class PopupSlider : public Slider
{
public:
    PopupSlider();
    ~PopupSlider() override;

    void mouseDown (const MouseEvent& e) override;
    void mouseDrag (const MouseEvent& e) override;

private:
    std::unique_ptr<SliderLookAndFeel> sliderLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PopupSlider)
};
