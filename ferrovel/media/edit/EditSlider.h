#pragma once

#include <JuceHeader.h>

#include <memory>

#include "media/edit/EditSliderListener.h"
#include "media/edit/TimeToolTip.h"

/** The players' position bar: a track of integer values 0..maximum with a thumb picture that the
    left mouse button drags (Shift: fine steps), a press beside the thumb that jumps there, and a
    time tooltip above the mouse whose text the listener gives. Users set maximum, value and
    listener directly and read dragging and timeToolTip; setting the value neither notifies nor
    repaints. All arithmetic is 64-bit; a bar no wider than its thumb keeps its value. Message
    thread only. */
class EditSlider : public Component
{
public:
    /** The thumb picture is not owned (image cache). */
    explicit EditSlider (const Image& thumb);
    ~EditSlider() override;

    /** The value under mouse x: clamp ((maximum + 1) x / (width - thumb width), 0, maximum). */
    int valueForX (int x) const;
    /** Left edge of the thumb for the current value. */
    int thumbX() const;
    /** Mouse pixels per value unit in fine mode: 1, or the power of two that makes maximum x c
        reach 300. */
    static int fineStepPixels (int maximum);

    void mouseMove (const MouseEvent& e) override;
    void mouseEnter (const MouseEvent& e) override;
    void mouseExit (const MouseEvent& e) override;
    void mouseDown (const MouseEvent& e) override;
    void mouseDrag (const MouseEvent& e) override;
    void mouseUp (const MouseEvent& e) override;
    void paint (Graphics& g) override;
    void resized() override {}

    const Image thumbImage;
    int maximum = 511;
    int value = 0;
    EditSliderListener* listener = nullptr;
    int dragStartValue = 0;
    bool dragging = false;
    bool fine = false;
    int dragStartX = 0;
    const bool jumpOnClick = true;
    std::unique_ptr<TimeToolTip> timeToolTip;

private:
    int trackWidth() const { return getWidth() - thumbImage.getWidth(); }
    void showTooltipFor (int tooltipValue, int mouseX, bool evenWhenEmpty);
    void reanchor (int x);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditSlider)
};
