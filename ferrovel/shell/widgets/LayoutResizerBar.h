#pragma once

#include <JuceHeader.h>

/** A layout bar that tells its owner when the user has dragged it, so that the owner can keep the
    chosen size when it lays its items out again. */
class LayoutResizerBar : public StretchableLayoutResizerBar
{
public:
    LayoutResizerBar (StretchableLayoutManager* layout, int itemIndex, bool isVertical, std::function<void()> onDragged);

    void hasBeenMoved() override;

private:
    std::function<void()> dragged;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LayoutResizerBar)
};
