#pragma once

#include <JuceHeader.h>

/** The look of the small volume slider that pops up from the players (PopupSlider): the whole
    slider is a dark box with a light grey frame and a vertical gradient inside, the track a rounded
    bar in the slider's track colour, the thumb the 12 x 12 knob picture (two- and three-value
    styles: the toolkit's glass pointers in white). The thumb radius is the toolkit's. The slider
    that uses this look must drop it before the look is deleted. Message thread only. */
class SliderLookAndFeel : public LookAndFeel_V2
{
public:
    SliderLookAndFeel();
    ~SliderLookAndFeel() override;

    void drawLinearSlider (Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, Slider::SliderStyle, Slider&) override;
    void drawLinearSliderBackground (Graphics&, int x, int y, int width, int height, float sliderPos,
                                     float minSliderPos, float maxSliderPos, Slider::SliderStyle, Slider&) override;
    void drawLinearSliderThumb (Graphics&, int x, int y, int width, int height, float sliderPos,
                                float minSliderPos, float maxSliderPos, Slider::SliderStyle, Slider&) override;

private:
    Image knob;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderLookAndFeel)
};
