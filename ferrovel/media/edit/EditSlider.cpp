/*
 * Turns mouse events on the bar into a value and tells the listener about it. mouseDown either
 * starts a drag, which mouseDrag continues and mouseUp ends, or jumps to the place pressed and
 * reports the change and the release at once. Listener calls come after value is set, so the
 * listener can read the new value from the slider.
 */
#include "media/edit/EditSlider.h"

namespace
{
int clampToRange (int64 v, int maximum)
{
    return (int) jlimit<int64> (0, jmax (0, maximum), v);
}
} // namespace

EditSlider::EditSlider (const Image& thumb)
    : thumbImage (thumb), timeToolTip (std::make_unique<TimeToolTip> (this))
{
}

EditSlider::~EditSlider()
{
    timeToolTip->dismiss();
}

int EditSlider::valueForX (int x) const
{
    const int64 w = trackWidth();

    if (w <= 0)
        return value;

    // x is the left edge of the thumb, so callers first take half its width off the mouse
    // position. With maximum 99 and a track of 200, x = 50 gives 25, and x = 200 is cut from 100
    // to 99.
    return clampToRange ((int64 (maximum) + 1) * x / w, maximum);
}

int EditSlider::thumbX() const
{
    const int64 m = int64 (maximum) + 1;
    return m > 0 ? (int) (int64 (trackWidth()) * value / m) : 0;
}

int EditSlider::fineStepPixels (int maximum)
{
    int c = 1;

    // Doubling ends for every positive maximum; 0 or less has no fine steps to spread.
    if (maximum > 0 && maximum < 300)
        while (int64 (c) * maximum < 300)
            c *= 2;

    // For maximum 100 the products are 100, 200 and 400, so c is 4: four pixels move the value by
    // one.
    return c;
}

void EditSlider::showTooltipFor (int tooltipValue, int mouseX, bool evenWhenEmpty)
{
    String text;
    // The listener is not checked here; callers must have done so.
    listener->getEditSliderTooltip (this, tooltipValue, text);

    if (text.isEmpty() && ! evenWhenEmpty)
    {
        timeToolTip->setVisible (false);
        return;
    }

    const auto screen = getScreenPosition();
    timeToolTip->showAt (text, screen.x + mouseX, screen.y);
    timeToolTip->setVisible (true);
}

void EditSlider::mouseMove (const MouseEvent& e)
{
    if (listener != nullptr)
        showTooltipFor (valueForX (e.x - thumbImage.getWidth() / 2), e.x, false);
}

void EditSlider::mouseEnter (const MouseEvent& e)
{
    mouseMove (e);
}

void EditSlider::mouseExit (const MouseEvent&)
{
    timeToolTip->setVisible (false);
}

void EditSlider::mouseDown (const MouseEvent& e)
{
    dragging = false;

    if (! isEnabled() || ! e.mods.isLeftButtonDown())
        return;

    const int t = thumbImage.getWidth();
    const int tx = thumbX();

    if (tx - 4 <= e.x && e.x < tx + t + 4)
    {
        dragStartValue = value;
        dragStartX = e.x;
        fine = e.mods.isShiftDown();
        dragging = true;
        return;
    }

    if (! jumpOnClick || trackWidth() <= 0)
        return;

    value = clampToRange ((int64 (e.x) - t / 2) * (int64 (maximum) + 1) / trackWidth(), maximum);

    if (listener != nullptr)
    {
        listener->editSliderValueChanged (this);
        showTooltipFor (valueForX (e.x - t / 2), e.x, false);
        // dragging is still false, so mouseUp does not report this release again.
        listener->editSliderReleased (this);
    }

    repaint();
}

void EditSlider::reanchor (int x)
{
    dragStartValue = value;
    dragStartX = x;
}

void EditSlider::mouseDrag (const MouseEvent& e)
{
    if (! dragging || ! isEnabled() || ! e.mods.isLeftButtonDown())
        return;

    // Fine movement counts from the anchor, so pressing Shift during a drag starts from the
    // current value and place, and this event moves nothing.
    if (e.mods.isShiftDown() != fine)
    {
        fine = e.mods.isShiftDown();
        reanchor (e.x);
        return;
    }

    int64 proposed = value;

    if (fine)
        proposed = dragStartValue + (int64 (e.x) - dragStartX) / fineStepPixels (maximum);
    else if (trackWidth() > 0)
        proposed = (int64 (e.x) - thumbImage.getWidth() / 2) * maximum / trackWidth();

    const int previous = value;
    value = clampToRange (proposed, maximum);

    if (value != previous)
        repaint();

    if (listener == nullptr)
        return;

    if (value != previous)
        listener->editSliderValueChanged (this);

    // value is read again after the callback, so a change the listener made to it reaches the
    // tooltip.
    showTooltipFor (value, jlimit (0, getWidth(), e.x), true);
}

void EditSlider::mouseUp (const MouseEvent&)
{
    if (dragging && listener != nullptr)
        listener->editSliderReleased (this);

    dragging = false;
}

void EditSlider::paint (Graphics& g)
{
    if (isEnabled())
        g.drawImageAt (thumbImage, thumbX(), 0);
}
