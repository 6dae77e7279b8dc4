/*
 * Binds Shift to JUCE's velocity mode before or during a drag, then leaves the rest to Slider,
 * using a look-and-feel the slider owns.
 */
#include "media/edit/PopupSlider.h"

PopupSlider::PopupSlider()
    : Slider ("Volume"), sliderLookAndFeel (std::make_unique<SliderLookAndFeel>())
{
    setLookAndFeel (sliderLookAndFeel.get());
    setValue (0.0, dontSendNotification);
}

PopupSlider::~PopupSlider()
{
    // Detaches the look-and-feel before its owning member is destroyed.
    setLookAndFeel (nullptr);
}

void PopupSlider::mouseDown (const MouseEvent& e)
{
    if (! e.mods.isShiftDown())
        setVelocityBasedMode (false);

    Slider::mouseDown (e);
}

void PopupSlider::mouseDrag (const MouseEvent& e)
{
    if (e.mods.isShiftDown())
        setVelocityBasedMode (true);

    if (0 <= e.x && e.x <= getWidth())
        Slider::mouseDrag (e);
}
