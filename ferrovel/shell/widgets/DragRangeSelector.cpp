/*
 * Keeps the press point fixed and spans the bounds from it to each new end point, while a timer
 * running from construction to destruction calls the listener, if one is set.
 */
#include "shell/widgets/DragRangeSelector.h"

DragRangeSelector::DragRangeSelector (int x, int y, bool ctrl, bool shift)
    : start (x, y), end (x, y), ctrlDown (ctrl), shiftDown (shift)
{
    setBounds (x, y, 0, 0);
    startTimer (timerIntervalMs);
}

DragRangeSelector::~DragRangeSelector()
{
    stopTimer();
}

void DragRangeSelector::setEndPoint (int x, int y)
{
    end = { x, y };
    setBounds (jmin (start.x, x), jmin (start.y, y), std::abs (x - start.x), std::abs (y - start.y));
}

bool DragRangeSelector::intersects (int x, int y, int w, int h) const
{
    // Rules out the four ways of lying apart; the strict comparisons let x + w = 10 meet getX() =
    // 10.
    return ! (x + w < getX() || getRight() < x || y + h < getY() || getBottom() < y);
}

void DragRangeSelector::paint (Graphics& g)
{
    g.setColour (outlineColour);
    g.drawRect (0, 0, getWidth(), getHeight(), 1);
    g.setColour (fillColour);
    g.fillRect (1, 1, getWidth() - 2, getHeight() - 2);
}

void DragRangeSelector::timerCallback()
{
    if (listener != nullptr)
        listener->dragRangeSelectorTimerCallback();
}
