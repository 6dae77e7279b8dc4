/*
 * Draws a background picture and lays a slider without a text box over it, ending 45 pixels before
 * the right edge.
 */
#include "media/thumbnails/SliderSpace.h"

#include <BinaryData.h>

SliderSpace::SliderSpace()
    : slider (std::make_unique<Slider>()),
      background (ImageCache::getFromMemory (BinaryData::thumb_slider_back_png, BinaryData::thumb_slider_back_pngSize))
{
    slider->setTextBoxStyle (Slider::NoTextBox, true, 0, 0);
    addAndMakeVisible (*slider);
    // Calls resized, so the slider must already exist.
    setSize (width, height);
}

void SliderSpace::paint (Graphics& g)
{
    g.drawImageAt (background, 0, 0);
}

void SliderSpace::resized()
{
    slider->setBounds (12, -2, getWidth() - 57, getHeight());
}
