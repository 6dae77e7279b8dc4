/*
 * Drives three slider controls in real windows with scripted mouse input and checks the values,
 * flags and tooltips that result. The two fixtures build a bar or a pair of markers with fixed
 * sizes and ranges, so each expected value follows from pixel arithmetic. Mouse events go through
 * PeerMouse in the control's own coordinates, and listeners record what the control reports back.
 * Steps within a test depend on each other: each press, drag or release starts from the state the
 * one before it left.
 */
#include "gui/PeerMouse.h"
#include "media/edit/ABPoints.h"
#include "media/edit/EditSlider.h"
#include "media/edit/PopupSlider.h"

#include <gtest/gtest.h>

using FerrovelTest::PeerMouse;
using FerrovelTest::TestWindow;

namespace
{
// Fully transparent. The controls under test take their thumb and marker sizes from such pictures,
// so only width and height matter here.
Image blankPicture (int w, int h) { return Image (Image::ARGB, w, h, true); }

// Keeps each reported value in order and counts releases, so a test can tell a silent grab from a
// jump. The tooltip text is the bare number, which lets tests compare it with String (value).
struct BarEvents : public EditSliderListener
{
    void editSliderValueChanged (EditSlider* s) override { values.add (s->value); }
    void getEditSliderTooltip (EditSlider*, int value, String& text) override { text = String (value); }
    void editSliderReleased (EditSlider*) override { ++releases; }
    Array<int> values;
    int releases = 0;
};

struct MarkerEvents : public ABPointsListener
{
    void abPointsChanged (ABPoints*, bool startMarker) override { starts.add (startMarker); }
    Array<bool> starts;
};

/** A bar 200 x 16 with a 12-pixel thumb, maximum 10,000 and value 5,000 (thumb at x 93). */
struct BarOnScreen
{
    BarOnScreen()
    {
        holder.addAndMakeVisible (bar);
        bar.setBounds (20, 60, 200, 16);
        bar.maximum = 10000;
        bar.value = 5000;
        bar.listener = &events;
    }

    Component holder;
    EditSlider bar { blankPicture (12, 12) };
    BarEvents events;
    // Members are destroyed in reverse order, so the mouse and the window go before the bar and
    // the holder they were made from.
    TestWindow window { holder, 260, 120 };
    PeerMouse mouse { bar };
};

/** Markers 420 x 30 over (0, 100,000) with the edit mode's fine steps. */
struct MarkersOnScreen
{
    MarkersOnScreen()
    {
        holder.addAndMakeVisible (markers);
        markers.setBounds (10, 40, 420, 30);
        markers.maximum = 100000;
        markers.setRange (0, 100000);
        markers.fineStepValue = 10000;
        markers.fineStepPixels = 30;
        markers.startTooltip = "start";
        markers.endTooltip = "end";
    }

    Component holder;
    MarkerEvents events;
    ABPoints markers { &events, blankPicture (35, 30), blankPicture (35, 30) };
    TestWindow window { holder, 460, 100 };
    PeerMouse mouse { markers };
};
} // namespace

TEST (EditSlider, PressesNearTheThumbGrabAndOthersJump)
{
    BarOnScreen s;

    // The thumb covers x 93 to 105, so both presses land 3 pixels outside it and must still grab
    // without changing the value.
    for (int x : { 90, 108 })
    {
        s.mouse.press ({ x, 8 });
        EXPECT_TRUE (s.bar.dragging) << x;
        EXPECT_EQ (5000, s.bar.value);
        s.mouse.release ({ x, 8 });
        EXPECT_FALSE (s.bar.dragging);
    }
    EXPECT_EQ (2, s.events.releases);
    EXPECT_TRUE (s.events.values.isEmpty());

    // Five pixels past the thumb is a jump: the thumb is centred on the mouse, and (110 - 6) *
    // 10000 / 188 = 5531.9 gives 5532. The release is reported with the press itself, as no drag
    // follows.
    s.mouse.press ({ 110, 8 });
    EXPECT_FALSE (s.bar.dragging);
    EXPECT_EQ (5532, s.bar.value);
    EXPECT_EQ (Array<int> ({ 5532 }), s.events.values);
    EXPECT_EQ (3, s.events.releases);
    s.mouse.release ({ 110, 8 });
    EXPECT_EQ (3, s.events.releases);   // no drag followed the jump

    // Disabled, the bar takes no presses.
    s.bar.setEnabled (false);
    s.mouse.press ({ 20, 8 });
    s.mouse.release ({ 20, 8 });
    EXPECT_EQ (5532, s.bar.value);
}

TEST (EditSlider, DraggingFollowsTheMouseAndShiftReanchorsWithoutAJump)
{
    BarOnScreen s;
    s.mouse.press ({ 96, 8 });
    s.mouse.drag ({ 150, 8 });
    // The thumb travels 200 - 12 = 188 pixels and is centred on the mouse, wherever it was
    // grabbed. Integer division gives 7659.
    EXPECT_EQ ((150 - 6) * 10000 / 188, s.bar.value);
    const int atShift = s.bar.value;

    s.mouse.drag ({ 151, 8 }, PeerMouse::shift());   // fine mode starts here: no change
    EXPECT_TRUE (s.bar.fine);
    EXPECT_EQ (atShift, s.bar.value);
    s.mouse.drag ({ 161, 8 }, PeerMouse::shift());   // maximum >= 300: one unit per pixel
    EXPECT_EQ (atShift + 10, s.bar.value);

    // By position, x 170 would mean 8723, but the value stays at 7669 for this one event. The next
    // plain drag goes by position again.
    s.mouse.drag ({ 170, 8 });                       // Shift let go: anchored again, no jump
    EXPECT_FALSE (s.bar.fine);
    EXPECT_EQ (atShift + 10, s.bar.value);
    s.mouse.drag ({ 180, 8 });
    EXPECT_EQ ((180 - 6) * 10000 / 188, s.bar.value);

    // The tooltip follows the drag with the value's text.
    EXPECT_TRUE (s.bar.timeToolTip->isVisible());
    EXPECT_EQ (String (s.bar.value), s.bar.timeToolTip->getText());

    s.mouse.release ({ 180, 8 });
    EXPECT_FALSE (s.bar.dragging);
    EXPECT_EQ (1, s.events.releases);
}

TEST (EditSlider, FineStepsOfASmallMaximumSpreadOverPixels)
{
    BarOnScreen s;
    s.bar.maximum = 100;
    s.bar.value = 50;
    const int tx = s.bar.thumbX();
    s.mouse.press ({ tx + 6, 8 }, PeerMouse::shift());
    // Going by position, 13 of 188 pixels would be almost 7 units, so 53 also proves that fine
    // mode was on from the press.
    s.mouse.drag ({ tx + 6 + 13, 8 }, PeerMouse::shift());
    EXPECT_EQ (53, s.bar.value);   // c = 4: 13 pixels are 3 units

    // A bar of maximum 0 in fine mode neither hangs nor moves.
    s.mouse.release ({ tx + 19, 8 });
    s.bar.maximum = 0;
    s.bar.value = 0;
    s.mouse.press ({ 3, 8 }, PeerMouse::shift());
    s.mouse.drag ({ 40, 8 }, PeerMouse::shift());
    EXPECT_EQ (0, s.bar.value);
    s.mouse.release ({ 40, 8 });
}

TEST (EditSlider, TimeTooltipSitsAboveTheMouse)
{
    BarOnScreen s;
    s.mouse.move ({ 40, 8 });
    auto& tip = *s.bar.timeToolTip;
    ASSERT_TRUE (tip.isVisible());
    EXPECT_TRUE (tip.isOnDesktop());
    EXPECT_TRUE (tip.isAlwaysOnTop());
    const auto bar = s.bar.getScreenPosition();
    // The tooltip is 60 x 27, centred on the mouse's x, with its bottom edge on the bar's top
    // edge.
    EXPECT_EQ (Rectangle<int> (bar.x + 40 - 30, bar.y - 27, 60, 27), tip.getScreenBounds());
    EXPECT_EQ (String (s.bar.valueForX (40 - 6)), tip.getText());

    tip.showAt ("x", 140, 500);
    EXPECT_EQ (Rectangle<int> (110, 473, 60, 27), tip.getBounds());

    s.mouse.move ({ 40, 40 });   // out of the bar
    EXPECT_FALSE (tip.isVisible());
}

TEST (ABPoints, MarkerDragsKeepTheGap)
{
    MarkersOnScreen m;
    m.mouse.press ({ 10, 20 });
    ASSERT_TRUE (m.markers.dragging);
    // The offset is measured from the marker's right edge: 35 - 10 = 25.
    EXPECT_EQ (25, m.markers.grabOffset);
    m.mouse.drag ({ 200, 20 });
    // Two 35-pixel markers leave 420 - 70 = 350 pixels of travel. The unsigned 25u - 35 wraps, but
    // adding 200 brings it back to 190, giving 54285.
    EXPECT_EQ ((25u - 35 + 200) * 100000 / 350, m.markers.start);
    m.mouse.drag ({ 415, 20 });   // onto the end marker: held a gap before it
    // By position this would be 115714, past the end marker, so the start stops 1000 short of the
    // end at 100000.
    EXPECT_EQ (99000u, m.markers.start);
    m.mouse.release ({ 415, 20 });
    // One report for each of the two drags; the press and the release add none.
    EXPECT_EQ (Array<bool> ({ true, true }), m.events.starts);

    m.markers.setRange (50000, 100000);
    const int grab = m.markers.endX + 10;
    m.mouse.press ({ grab, 20 });
    ASSERT_TRUE (m.markers.dragging);
    EXPECT_TRUE (m.markers.draggingEnd);
    m.mouse.drag ({ 5, 20 });      // below the start: held a gap after it
    EXPECT_EQ (51000u, m.markers.end);
    EXPECT_EQ (50000u, m.markers.start);
    m.mouse.release ({ 5, 20 });
}

TEST (ABPoints, TopRowsDoNotGrabAndShiftReanchors)
{
    MarkersOnScreen m;
    m.mouse.press ({ 10, 5 });
    EXPECT_FALSE (m.markers.dragging);
    m.mouse.release ({ 10, 5 });

    m.mouse.press ({ 10, 20 });
    m.mouse.drag ({ 100, 20 });
    const uint32 atShift = m.markers.start;
    EXPECT_EQ ((25u - 35 + 100) * 100000 / 350, atShift);
    m.mouse.drag ({ 101, 20 }, PeerMouse::shift());
    EXPECT_EQ (atShift, m.markers.start);   // fine mode starts without a jump
    m.mouse.drag ({ 131, 20 }, PeerMouse::shift());
    EXPECT_EQ (atShift + 10000, m.markers.start);
    // Fine steps count whole 30-pixel stretches from the anchor at x 101: 59 pixels are still one
    // step, and 60 at x 161 make two.
    m.mouse.drag ({ 160, 20 }, PeerMouse::shift());
    EXPECT_EQ (atShift + 10000, m.markers.start);
    m.mouse.drag ({ 161, 20 }, PeerMouse::shift());
    EXPECT_EQ (atShift + 20000, m.markers.start);
    m.mouse.release ({ 161, 20 });
}

TEST (ABPoints, ATooltipStaysEmptyFromAPressUntilTheMouseLeavesTheMarkers)
{
    MarkersOnScreen m;
    m.mouse.move ({ 10, 20 });
    EXPECT_EQ (String ("start"), m.markers.getTooltip());
    m.mouse.move ({ 400, 20 });
    EXPECT_EQ (String ("end"), m.markers.getTooltip());

    m.mouse.press ({ 400, 20 });
    EXPECT_TRUE (m.markers.getTooltip().isEmpty());
    m.mouse.release ({ 400, 20 });
    m.mouse.move ({ 401, 20 });
    EXPECT_TRUE (m.markers.getTooltip().isEmpty());

    // x 200 lies between the markers, and passing over it is what lets the tooltip return.
    m.mouse.move ({ 200, 20 });
    m.mouse.move ({ 401, 20 });
    EXPECT_EQ (String ("end"), m.markers.getTooltip());
}

TEST (PopupSlider, ShiftDragsByMovementAndDragsBesideItAreIgnored)
{
    Component holder;
    PopupSlider slider;
    EXPECT_EQ (String ("Volume"), slider.getName());
    EXPECT_EQ (0.0, slider.getValue());
    slider.setSliderStyle (Slider::LinearVertical);
    slider.setTextBoxStyle (Slider::NoTextBox, true, 0, 0);
    slider.setRange (0.0, 1.0, 0.01);
    holder.addAndMakeVisible (slider);
    slider.setBounds (20, 10, 35, 120);
    TestWindow window (holder, 100, 150);
    PeerMouse mouse (slider);

    mouse.press ({ 17, 60 });
    EXPECT_FALSE (slider.getVelocityBasedMode());
    const double pressed = slider.getValue();
    mouse.drag ({ 60, 100 });          // beyond the right side: ignored
    EXPECT_EQ (pressed, slider.getValue());
    mouse.drag ({ 17, 100 });
    EXPECT_LT (slider.getValue(), pressed);
    // Shift switches the slider to velocity mode in the middle of a drag. The mode outlasts
    // neither the release nor the next plain press, which must find it off.
    mouse.drag ({ 17, 101 }, PeerMouse::shift());
    EXPECT_TRUE (slider.getVelocityBasedMode());
    mouse.release ({ 17, 101 });

    mouse.press ({ 17, 60 });
    EXPECT_FALSE (slider.getVelocityBasedMode());
    mouse.release ({ 17, 60 });
}
