#pragma once

#include <JuceHeader.h>

#include <memory>

/** The tile-size slider (range 0 to 10, value 0) on its background picture; 160 x 20. */
class SliderSpace : public Component
{
public:
    SliderSpace();

    Slider& getSlider() { return *slider; }
    void paint (Graphics& g) override;
    void resized() override;

    static constexpr int width = 160, height = 20;

private:
    std::unique_ptr<Slider> slider;
    Image background;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderSpace)
};
