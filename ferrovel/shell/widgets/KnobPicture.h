#pragma once

#include <JuceHeader.h>

/** The slider knob of the application's looks: a 12 x 12 picture with a transparent surround,
    decoded from the program's own pictures (through the toolkit's image cache, so every look
    shares one decoded copy). Message thread only. */
Image getKnobPicture();

/** The knob's side in pixels. */
constexpr int knobPictureSize = 12;
