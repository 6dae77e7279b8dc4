#pragma once

#include <JuceHeader.h>

#include "media/players/SliderExListener.h"

/** The full-screen player's position bar: integer values 0..maximum with a thumb picture drawn at
    (width - thumb width) x value / (maximum + 1). A press on the thumb (4 pixels of slack each side)
    starts a drag that centres the thumb on the mouse; with Shift held the drag moves one value per
    pixel (more pixels per value when the maximum is below 300); a press beside the thumb jumps
    there. Users set maximum, value and listener directly; setting the value neither notifies nor
    repaints. Arithmetic is 64-bit; a bar no wider than its thumb ignores the mouse, and a maximum
    of 0 or less keeps the value at 0. No key does anything. Message thread only. */
class SliderEx : public Component
{
public:
    /** The thumb picture is not owned (image cache). */
    SliderEx (const String& name, const Image& thumb);

    /** Left edge of the thumb for the current value. */
    int thumbX() const;
    /** The value a press at x jumps to: clamp ((maximum + 1) x / (width - thumb width), 0, maximum). */
    int valueForJump (int x) const;
    /** The value a plain drag to x gives: (x - thumb width / 2) x maximum / (width - thumb width). */
    int valueForDrag (int x) const;
    /** Mouse pixels per value in a Shift drag: 1, doubled until maximum x d reaches 300. */
    static int fineDivisor (int maximum);

    void mouseEnter (const MouseEvent& e) override;
    void mouseDown (const MouseEvent& e) override;
    void mouseDrag (const MouseEvent& e) override;
    void mouseUp (const MouseEvent& e) override;
    void paint (Graphics& g) override;

    const Image thumb;
    int maximum = 511;
    int value = 0;
    SliderExListener* listener = nullptr;
    int dragStartValue = 0;
    bool dragging = false;
    bool fine = false;
    int dragStartX = 0;
    bool clickToJump = true;
    const bool keys = false;

private:
    int64 trackWidth() const { return (int64) getWidth() - thumb.getWidth(); }
    int clampValue (int64 v) const { return (int) jlimit<int64> (0, jmax (0, maximum), v); }
    void askTooltip();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderEx)
};
