/*
 * Presses, drags and releases a SliderEx through its window's peer and checks the resulting value
 * together with the order of the listener calls. The table test builds a new bar for each row and
 * plays one press, the row's drags and a release on it. The second test looks at the drawn thumb,
 * the defaults and a disabled bar.
 */
#include "gui/PeerMouse.h"
#include "media/players/SliderEx.h"

#include <gtest/gtest.h>

using FerrovelTest::PeerMouse;
using FerrovelTest::TestWindow;

namespace
{
/** Records the listener calls in order: v value changed, t tooltip asked, r released. */
struct SliderExEvents : public SliderExListener
{
    void sliderExValueChanged (SliderEx*) override { calls << "v"; }
    void getSliderExTooltip (SliderEx*, String& text) override { calls << "t"; text = "unused"; }
    void sliderExReleased (SliderEx*) override { calls << "r"; }
    String calls;
};

// One row of the table: the bar's size and starting state, the mouse actions with x counted from
// the bar's left edge, and the value and call string expected after the release.
struct SliderExCase
{
    const char* what;
    int width, maximum, startValue;
    int pressX;
    bool shiftAtPress;
    std::vector<std::pair<int, bool>> drags;   // x, Shift held
    int value;
    const char* calls;   // the first t is the mouse entering the bar
};
} // namespace

// A jump scales x by maximum + 1 over the track: at 200 wide, x = 100 gives 100 * 1025 / 188 =
// 545. A plain drag first takes off half the thumb and scales by the maximum: x = 150 gives 144 *
// 1024 / 188 = 784. At value 512 the thumb starts at 188 * 512 / 1025 = 93, so x = 89 is 4 pixels
// left of it and x = 109 is 4 right of its end at 105.
TEST (SliderEx, PressesJumpDragsFollowTheMouseAndShiftDragsMoveOneValuePerPixel)
{
    // A 12-pixel thumb: the track is width - 12 pixels wide.
    const SliderExCase cases[] = {
        { "press beside the thumb jumps", 200, 1024, 0, 100, false, {}, 100 * 1025 / 188, "tvtr" },
        { "a jump clamps to the maximum", 200, 1024, 0, 199, false, {}, 1024, "tvtr" },
        { "a press 4 pixels left of the thumb grabs it", 200, 1024, 512, 89, false, {}, 512, "tr" },
        { "a press 4 pixels right of the thumb jumps", 200, 1024, 512, 109, false, {}, 109 * 1025 / 188, "tvtr" },
        { "a plain drag centres the thumb on the mouse", 200, 1024, 512, 95, false, { { 150, false } }, (150 - 6) * 1024 / 188, "tvtr" },
        { "a drag clamps at the maximum", 200, 1024, 512, 95, false, { { 400, false } }, 1024, "tvtr" },
        { "a drag clamps at 0", 200, 1024, 512, 95, false, { { -40, false } }, 0, "tvtr" },
        { "a Shift drag moves one value per pixel at 1024", 200, 1024, 512, 95, true, { { 105, true }, { 102, true } }, 519, "tvtvtr" },
        { "Shift pressed during a drag re-anchors without a move", 200, 1024, 512, 95, false, { { 120, true } }, 512, "tr" },
        { "then one value per pixel from there", 200, 1024, 512, 95, false, { { 120, true }, { 127, true } }, 519, "tvtr" },
        { "below 300 a value takes more pixels", 200, 100, 50, 95, true, { { 115, true } }, 55, "tvtr" },
        { "a maximum of 0 keeps 0 and ends", 200, 0, 0, 3, true, { { 50, true } }, 0, "ttr" },
        { "a bar no wider than its thumb ignores the mouse", 12, 1024, 5, 6, false, { { 10, false } }, 5, "t" },
    };

    // Shift drags count from the previous position: 95 to 105 to 102 turns 512 into 522 and then
    // 519. With a maximum of 100, 20 pixels move the value by only 5. In the last row the track is
    // 0 pixels wide, which leaves nothing to divide by, and not even a release is reported.
    for (auto& c : cases)
    {
        Component holder;
        SliderEx bar ("", Image (Image::ARGB, 12, 12, true));
        SliderExEvents events;
        holder.addAndMakeVisible (bar);
        bar.setBounds (20, 40, c.width, 12);
        bar.maximum = c.maximum;
        bar.value = c.startValue;
        bar.listener = &events;
        TestWindow window (holder, 300, 100);
        PeerMouse mouse (bar);

        const auto shift = [] (bool held) { return held ? PeerMouse::shift() : ModifierKeys(); };
        mouse.press ({ c.pressX, 6 }, shift (c.shiftAtPress));
        int lastX = c.pressX;
        for (auto& [x, held] : c.drags)
        {
            mouse.drag ({ x, 6 }, shift (held));
            lastX = x;
        }
        // Releasing where the last drag ended keeps the release from adding a movement of its own.
        mouse.release ({ lastX, 6 });

        EXPECT_EQ (c.value, bar.value) << c.what;
        EXPECT_EQ (String (c.calls), events.calls) << c.what;
        EXPECT_FALSE (bar.dragging) << c.what;
    }
}

TEST (SliderEx, DrawsItsThumbAtItsValueAndIgnoresADisabledPress)
{
    Image thumb (Image::ARGB, 12, 12, true);
    Graphics (thumb).fillAll (Colours::red);
    Component holder;
    SliderEx bar ("", thumb);
    holder.addAndMakeVisible (bar);
    bar.setBounds (0, 0, 200, 12);
    bar.maximum = 1024;
    bar.value = 1024;
    // Because the scale divides by maximum + 1, the thumb at the top value sits at 187, one pixel
    // short of the 188-pixel track.
    EXPECT_EQ (188 * 1024 / 1025, bar.thumbX());
    EXPECT_EQ (511, SliderEx (String(), {}).maximum);
    EXPECT_TRUE (bar.clickToJump);
    EXPECT_FALSE (bar.keys);

    const Image shot = bar.createComponentSnapshot (bar.getLocalBounds());
    // One sample lies in the middle of the 12-pixel thumb, the other 2 pixels before its left
    // edge, so a thumb drawn too far left or right is noticed.
    EXPECT_EQ (Colours::red, shot.getPixelAt (bar.thumbX() + 6, 6));
    EXPECT_NE (Colours::red, shot.getPixelAt (bar.thumbX() - 2, 6));

    SliderExEvents events;
    bar.listener = &events;
    bar.setEnabled (false);
    TestWindow window (holder, 200, 12);
    PeerMouse mouse (bar);
    mouse.press ({ 20, 6 });
    mouse.release ({ 20, 6 });
    EXPECT_EQ (1024, bar.value);
    // Only a value change is ruled out; the mouse entering the bar may still ask for a tooltip.
    EXPECT_FALSE (events.calls.contains ("v"));
}
