#pragma once

#include <JuceHeader.h>

/** The thumbnail page's vertical scroll bar: the wheel over it acts as the wheel over its parent. */
class ScrollBarEx : public ScrollBar
{
public:
    ScrollBarEx() : ScrollBar (true) {}

    void mouseWheelMove (const MouseEvent& e, const MouseWheelDetails& wheel) override
    {
        if (auto* parent = getParentComponent())
            parent->mouseWheelMove (e.getEventRelativeTo (parent), wheel);
    }
};
