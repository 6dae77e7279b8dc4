#pragma once

#include <JuceHeader.h>

/** Geometry the two players share. */
namespace PlayerLayout
{
/** The movie's natural size scaled by the smaller of the host-to-movie width and height ratios
    (sides truncated to whole pixels, computed in whole numbers so that a movie whose shape matches
    the host's fills it exactly), centred in the host's bounds (origin 0, 0). Empty when the
    natural size is below 1 by 1. */
Rectangle<int> fitMovie (int naturalWidth, int naturalHeight, int hostWidth, int hostHeight);
} // namespace PlayerLayout
