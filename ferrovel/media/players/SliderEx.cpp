/*
 * Maps mouse presses and drags on a horizontal bar to a whole-number value and reports them to one
 * listener. mouseDown decides what a gesture is: a press on the thumb starts a drag that mouseDrag
 * follows and mouseUp ends, while a press elsewhere is a complete jump of its own. dragStartValue
 * and dragStartX hold the anchor from which a Shift drag is measured.
 */
#include "media/players/SliderEx.h"

namespace
{
// A press this many pixels beside the thumb still grabs it.
constexpr int sliderExGrabSlack = 4;
// A Shift drag spans at least this many pixels from 0 to the maximum.
constexpr int64 sliderExFineSpan = 300;
} // namespace

SliderEx::SliderEx (const String& name, const Image& thumbPicture) : thumb (thumbPicture)
{
    setName (name);
    setWantsKeyboardFocus (false);
}

int SliderEx::thumbX() const
{
    if (maximum + 1 <= 0)
        return 0;
    // Dividing by maximum + 1 mirrors valueForJump: with a track of 300 and maximum 511, value 256
    // puts the thumb at 150, and a jump to 150 gives 256.
    return (int) (trackWidth() * value / ((int64) maximum + 1));
}

int SliderEx::valueForJump (int x) const
{
    if (trackWidth() <= 0)
        return value;
    return clampValue ((int64) x * ((int64) maximum + 1) / trackWidth());
}

int SliderEx::valueForDrag (int x) const
{
    if (trackWidth() <= 0)
        return value;
    return clampValue (((int64) x - thumb.getWidth() / 2) * maximum / trackWidth());
}

int SliderEx::fineDivisor (int maximum)
{
    int64 d = 1;
    // A maximum of 100 goes 100, 200, 400, so 4 pixels move one value; 511 stays at 1.
    if (maximum > 0)
        while (d * maximum < sliderExFineSpan)
            d *= 2;
    return (int) d;
}

void SliderEx::askTooltip()
{
    String unused;
    if (listener != nullptr)
        listener->getSliderExTooltip (this, unused);
}

void SliderEx::mouseEnter (const MouseEvent&)
{
    askTooltip();
}

void SliderEx::mouseDown (const MouseEvent& e)
{
    dragging = false;
    if (! isEnabled() || ! e.mods.isLeftButtonDown() || trackWidth() <= 0)
        return;

    const int x = e.getPosition().x;
    const int left = thumbX();
    if (x >= left - sliderExGrabSlack && x < left + thumb.getWidth() + sliderExGrabSlack)
    {
        dragStartValue = value;
        dragStartX = x;
        fine = e.mods.isShiftDown();
        dragging = true;
        return;
    }

    if (! clickToJump)
        return;

    value = valueForJump (x);
    if (listener != nullptr)
    {
        listener->sliderExValueChanged (this);
        askTooltip();
        // The release is reported now, because dragging is still false and mouseUp will stay
        // silent.
        listener->sliderExReleased (this);
    }
    repaint();
}

void SliderEx::mouseDrag (const MouseEvent& e)
{
    if (! dragging || ! isEnabled() || ! e.mods.isLeftButtonDown() || trackWidth() <= 0)
        return;

    const int x = e.getPosition().x;
    const bool shift = e.mods.isShiftDown();
    if (shift != fine)
    {
        // The fine phase starts or ends here: measure from this point on.
        fine = shift;
        // Without a new anchor, a fine phase begun mid-drag would count the pixels already
        // travelled and make the value leap.
        dragStartValue = value;
        dragStartX = x;
        return;
    }

    // The fine value is measured from the anchor, not from the last value, so fractions of a step
    // are not lost between events.
    const int next = fine ? clampValue ((int64) dragStartValue + ((int64) x - dragStartX) / fineDivisor (maximum))
                          : valueForDrag (x);
    const bool changed = next != value;
    value = next;

    if (listener == nullptr)
        return;
    if (changed)
    {
        repaint();
        listener->sliderExValueChanged (this);
    }
    askTooltip();
}

void SliderEx::mouseUp (const MouseEvent&)
{
    if (dragging && listener != nullptr)
        listener->sliderExReleased (this);
    dragging = false;
}

void SliderEx::paint (Graphics& g)
{
    g.drawImageAt (thumb, thumbX(), 0);
}
