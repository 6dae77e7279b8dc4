#include "support/ScopedMessageFile.h"
#include "shell/widgets/FVLookAndFeel.h"
#include "shell/widgets/KnobPicture.h"
#include "shell/widgets/SliderLookAndFeel.h"
#include "shell/widgets/iWindowButton.h"

#include <gtest/gtest.h>

namespace
{
/** An image to paint into, transparent at first. */
Image canvas (int width, int height) { return Image (Image::ARGB, width, height, true); }

int grey (Colour c) { return c.getRed(); }

/** True when the colour is the grey level (alpha given) within a rounding step or two. */
::testing::AssertionResult isGrey (Colour c, int level, int alpha = 255)
{
    const bool near = std::abs (c.getRed() - level) <= 2 && std::abs (c.getGreen() - level) <= 2
                      && std::abs (c.getBlue() - level) <= 2 && std::abs (c.getAlpha() - alpha) <= 1;
    if (near)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "colour " << c.toDisplayString (true) << " is not grey " << level
                                         << " at alpha " << alpha;
}

TEST (FVLookAndFeel, ScrollBarsHaveNoArrowsNoMinimumThumbAndAreSixteenWide)
{
    FVLookAndFeel look ("");
    ScrollBar bar (true);
    EXPECT_EQ (0, look.getMinimumScrollbarThumbSize (bar));
    EXPECT_EQ (16, look.getDefaultScrollbarWidth());
    EXPECT_EQ (0, look.getScrollbarButtonSize (bar));
    EXPECT_EQ (String ("Serif"), FVLookAndFeel ("Serif").getTitleTypeface());
}

TEST (FVLookAndFeel, MenusAndComboBoxesUseTheMainFont)
{
    FerrovelTest::ScopedMessageFile messages ("main-font", { { "<Main/>", "<Main font=\"DejaVu Serif\"/>" } });
    ASSERT_TRUE (messages.getMissing().isEmpty());

    FVLookAndFeel look ("");
    ComboBox box;
    const auto menu = look.getPopupMenuFont();
    const auto combo = look.getComboBoxFont (box);

    EXPECT_EQ (String ("DejaVu Serif"), menu.getTypefaceName());
    EXPECT_FLOAT_EQ (14.0f, menu.getHeight());
    EXPECT_EQ ((int) Font::plain, menu.getStyleFlags());
    EXPECT_EQ (String ("DejaVu Serif"), combo.getTypefaceName());
    EXPECT_FLOAT_EQ (12.0f, combo.getHeight());
}

/** A window's title font: the main window's (a child named "FerrovelWindow") from the message file,
    a dialog's from the look's typeface, else "Main". */
TEST (FVLookAndFeel, TitleFontFollowsTheWindowAndTheTypeface)
{
    FerrovelTest::ScopedMessageFile messages ("title-fonts", { { "<Main/>", "<Main font=\"DejaVu Serif\"/>" },
                                                              { "<TitleName>", "<TitleName font=\"Liberation Mono\">" } });
    ASSERT_TRUE (messages.getMissing().isEmpty());

    DocumentWindow dialog ("Dialog", Colours::grey, 0);
    DocumentWindow main ("Ferrovel", Colours::lightgrey, 0);
    Component content;
    content.setName ("FerrovelWindow");
    main.setContentNonOwned (&content, false);

    FVLookAndFeel plain (""), named ("Liberation Sans");
    EXPECT_EQ (String ("DejaVu Serif"), plain.getTitleFont (dialog).getTypefaceName());
    EXPECT_EQ (String ("Liberation Sans"), named.getTitleFont (dialog).getTypefaceName());
    EXPECT_FLOAT_EQ (12.0f, named.getTitleFont (dialog).getHeight());
    EXPECT_EQ (String ("Liberation Mono"), plain.getTitleFont (main).getTypefaceName());
    EXPECT_EQ (String ("Liberation Mono"), named.getTitleFont (main).getTypefaceName());

    main.clearContentComponent();
}

struct WindowButtonCase
{
    int type;
    const char* name;
    uint32 colour;
    bool toggledShapeDiffers;
};

TEST (FVLookAndFeel, DocumentWindowButtonsAreRoundButtonsOfTheirColour)
{
    FVLookAndFeel look ("");
    const WindowButtonCase cases[] {
        { DocumentWindow::closeButton, "close", 0xffdd1100, false },
        { DocumentWindow::minimiseButton, "minimise", 0xffaa8811, false },
        { DocumentWindow::maximiseButton, "maximise", 0xff119911, true },
    };

    for (const auto& c : cases)
    {
        std::unique_ptr<Button> made (look.createDocumentWindowButton (c.type));
        auto* button = dynamic_cast<iWindowButton*> (made.get());
        ASSERT_NE (nullptr, button) << c.name;
        EXPECT_EQ (String (c.name), button->getName());
        EXPECT_EQ (Colour (c.colour), button->getColour()) << c.name;
        EXPECT_EQ (c.toggledShapeDiffers, button->getNormalShape().getBounds() != button->getToggledShape().getBounds())
            << c.name;
        EXPECT_TRUE (Rectangle<float> (-0.3f, -0.3f, 1.6f, 1.6f).contains (button->getNormalShape().getBounds())) << c.name;
    }

    for (int other : { 0, 3, 5, 7, 8, -1 })
        EXPECT_EQ (nullptr, std::unique_ptr<Button> (look.createDocumentWindowButton (other)).get()) << other;
}

struct PlacementCase
{
    bool onLeft, withMaximise;
    Rectangle<int> close, maximise, minimise;
};

TEST (FVLookAndFeel, WindowButtonsAreSquaresSideBySideFromTheCloseButton)
{
    // A title bar at (10, 5), 400 wide, 26 high: side 20, top 8.
    const PlacementCase cases[] {
        { false, true, { 385, 8, 20, 20 }, { 365, 8, 20, 20 }, { 345, 8, 20, 20 } },
        { true, true, { 14, 8, 20, 20 }, { 54, 8, 20, 20 }, { 34, 8, 20, 20 } },
        { false, false, { 385, 8, 20, 20 }, {}, { 365, 8, 20, 20 } },
        { true, false, { 14, 8, 20, 20 }, {}, { 34, 8, 20, 20 } },
    };

    FVLookAndFeel look ("");
    DocumentWindow window ("Window", Colours::grey, 0);

    for (const auto& c : cases)
    {
        TextButton close, maximise, minimise;
        look.positionDocumentWindowButtons (window, 10, 5, 400, 26, &minimise, c.withMaximise ? &maximise : nullptr,
                                            &close, c.onLeft);
        EXPECT_EQ (c.close, close.getBounds()) << c.onLeft << c.withMaximise;
        EXPECT_EQ (c.maximise, maximise.getBounds()) << c.onLeft << c.withMaximise;
        EXPECT_EQ (c.minimise, minimise.getBounds()) << c.onLeft << c.withMaximise;
    }
}

/** A vertical bar 16 wide: dark grey slot with darker edges, a light thumb indented 2 pixels; a
    narrower bar has no slot indent, so its thumb reaches 1 pixel from the edge. */
TEST (FVLookAndFeel, ScrollBarSlotThumbAndIndents)
{
    FVLookAndFeel look ("");
    ScrollBar bar (true);

    auto image = canvas (16, 100);
    {
        Graphics g (image);
        look.drawScrollbar (g, bar, 0, 0, 16, 100, true, 30, 40, false, false);
    }
    EXPECT_EQ (Colour (97, 97, 97), image.getPixelAt (8, 10));    // slot, above the thumb
    EXPECT_LT (grey (image.getPixelAt (0, 10)), 80);               // darker edges
    EXPECT_LT (grey (image.getPixelAt (15, 10)), 80);
    EXPECT_EQ (Colour (0xffa9a9a9), image.getPixelAt (7, 50));     // thumb, left of its shading
    EXPECT_LT (grey (image.getPixelAt (13, 50)), 0xa9);            // shaded towards the right
    EXPECT_LT (grey (image.getPixelAt (1, 50)), 120);              // indent 2: slot beside the thumb

    auto narrow = canvas (15, 100);
    {
        Graphics g (narrow);
        look.drawScrollbar (g, bar, 0, 0, 15, 100, true, 30, 40, false, false);
    }
    EXPECT_GT (grey (narrow.getPixelAt (1, 50)), 150);             // indent 1: thumb

    auto empty = canvas (16, 100);
    {
        Graphics g (empty);
        look.drawScrollbar (g, bar, 0, 0, 16, 100, true, 0, 0, false, false);
    }
    for (int y = 0; y < 100; y += 9)
        EXPECT_EQ (Colour (97, 97, 97), empty.getPixelAt (8, y)) << y;
}

TEST (FVLookAndFeel, ResizerBarIsHalfTransparentUntilTheMouseIsOverIt)
{
    FVLookAndFeel look ("");

    using State = std::tuple<bool, bool, int, int>;  // mouse over, dragging, grey level, alpha

    for (const auto& [over, dragging, level, alpha] : std::initializer_list<State> { { false, false, 78, 128 },
                                                                                     { true, false, 96, 255 },
                                                                                     { false, true, 96, 255 } })
    {
        auto image = canvas (40, 8);
        {
            Graphics g (image);
            look.drawStretchableLayoutResizerBar (g, 40, 8, true, over, dragging);
        }
        EXPECT_TRUE (isGrey (image.getPixelAt (1, 1), level, alpha)) << over << dragging;
        EXPECT_TRUE (isGrey (image.getPixelAt (38, 6), level, alpha)) << over << dragging;

        // The round grip in the middle is lit from below, drawn over the bar at the same opacity.
        const auto grip = image.getPixelAt (20, 5);
        EXPECT_GT (grey (grip), level + 10) << over << dragging;
        EXPECT_GE ((int) grip.getAlpha(), alpha) << over << dragging;
    }
}

/** The knob picture is drawn unscaled round the thumb's centre; the track draws nothing. */
TEST (FVLookAndFeel, SingleValueSliderThumbIsTheKnobPicture)
{
    FVLookAndFeel look ("");
    const auto knob = getKnobPicture();
    ASSERT_EQ (12, knob.getWidth());
    ASSERT_EQ (12, knob.getHeight());

    struct Case { Slider::SliderStyle style; int width, height; float position; Point<int> topLeft; };
    for (const auto& c : { Case { Slider::LinearHorizontal, 200, 20, 50.0f, { 44, 4 } },
                           Case { Slider::LinearVertical, 20, 200, 120.0f, { 4, 114 } } })
    {
        Slider slider (c.style, Slider::NoTextBox);
        slider.setBounds (0, 0, c.width, c.height);

        auto image = canvas (c.width, c.height);
        {
            Graphics g (image);
            look.drawLinearSliderBackground (g, 0, 0, c.width, c.height, c.position, 0, 0, c.style, slider);
            look.drawLinearSliderThumb (g, 0, 0, c.width, c.height, c.position, 0, 0, c.style, slider);
        }

        int differing = 0, outside = 0;
        for (int y = 0; y < c.height; ++y)
        {
            for (int x = 0; x < c.width; ++x)
            {
                const auto local = Point<int> (x, y) - c.topLeft;
                if (knob.getBounds().contains (local))
                    differing += image.getPixelAt (x, y) != knob.getPixelAt (local.x, local.y);
                else
                    outside += ! image.getPixelAt (x, y).isTransparent();
            }
        }
        EXPECT_EQ (0, differing) << (int) c.style;
        EXPECT_EQ (0, outside) << (int) c.style;
    }
}

TEST (FVLookAndFeel, TickBoxIsWhiteWithAnOutlineThatGreysWhenDisabled)
{
    FVLookAndFeel look ("");
    Component owner;

    // A 20 x 20 cell: a box of 14 at (0, 3).
    auto paint = [&] (bool ticked, bool enabled)
    {
        auto image = canvas (20, 20);
        Graphics g (image);
        look.drawTickBox (g, owner, 0.0f, 0.0f, 20.0f, 20.0f, ticked, enabled, false, false);
        return image;
    };

    auto countDark = [] (const Image& image)
    {
        int dark = 0;
        for (int y = 5; y < 16; ++y)
            for (int x = 2; x < 13; ++x)
                dark += grey (image.getPixelAt (x, y)) < 128;
        return dark;
    };

    const auto plain = paint (false, true);
    EXPECT_EQ (Colours::white, plain.getPixelAt (7, 10));
    EXPECT_EQ (0, countDark (plain));
    EXPECT_LT (grey (plain.getPixelAt (7, 3)), 100);           // black outline along the top
    EXPECT_TRUE (plain.getPixelAt (7, 1).isTransparent());     // nothing above the box

    EXPECT_GT (countDark (paint (true, true)), 10);
    const auto disabled = paint (false, false);
    EXPECT_GT (grey (disabled.getPixelAt (7, 3)), 100);        // grey outline
}

/** The pop-up volume slider: a box framed grey 96, 128, 96 with a dark gradient inside, the knob
    picture placed by the thumb radius. */
TEST (SliderLookAndFeel, FramedBoxGradientAndKnob)
{
    SliderLookAndFeel look;
    Slider slider (Slider::LinearVertical, Slider::NoTextBox);
    slider.setBounds (0, 0, 30, 120);

    auto image = canvas (30, 120);
    {
        Graphics g (image);
        look.drawLinearSlider (g, 0, 0, 30, 120, 60.0f, 0.0f, 0.0f, Slider::LinearVertical, slider);
    }

    EXPECT_TRUE (isGrey (image.getPixelAt (0, 0), 96));
    EXPECT_TRUE (isGrey (image.getPixelAt (29, 119), 96));
    EXPECT_TRUE (isGrey (image.getPixelAt (1, 60), 128));
    EXPECT_TRUE (isGrey (image.getPixelAt (28, 1), 128));
    EXPECT_TRUE (isGrey (image.getPixelAt (2, 60), 96));
    EXPECT_NEAR (90, grey (image.getPixelAt (4, 3)), 2);        // gradient top
    EXPECT_NEAR (38, grey (image.getPixelAt (4, 116)), 3);      // gradient bottom

    // Thumb radius 9 (the toolkit's for 30 x 120), r = 7: the knob's corner at (15 - 7 + 1, 60 - 7).
    const auto knob = getKnobPicture();
    EXPECT_EQ (knob.getPixelAt (6, 6), image.getPixelAt (9 + 6, 53 + 6));
    EXPECT_EQ (knob.getPixelAt (3, 8), image.getPixelAt (9 + 3, 53 + 8));

    // A bar style draws the box only.
    auto bar = canvas (30, 120);
    {
        Graphics g (bar);
        look.drawLinearSlider (g, 0, 0, 30, 120, 60.0f, 0.0f, 0.0f, Slider::LinearBar, slider);
    }
    EXPECT_NEAR (grey (bar.getPixelAt (10, 30)), grey (bar.getPixelAt (20, 30)), 1);
    EXPECT_NE (image.getPixelAt (15, 59), bar.getPixelAt (15, 59));
}

/** The round buttons: the grey disc's opacity follows the state, halved when disabled; the
    maximise button shows its toggled shape while toggled on. */
TEST (iWindowButton, OpacityFollowsTheStateAndTheToggleSwapsTheShape)
{
    FVLookAndFeel look ("");
    std::unique_ptr<Button> made (look.createDocumentWindowButton (DocumentWindow::maximiseButton));
    auto& button = dynamic_cast<iWindowButton&> (*made);
    button.setSize (20, 20);

    auto paint = [&] (bool over, bool down)
    {
        auto image = canvas (20, 20);
        Graphics g (image);
        button.paintButton (g, over, down);
        return image;
    };

    // Pixel (10, 1) lies on the disc's rim, outside the sphere: its opacity is the state's alpha
    // times the rim's cover there, which is the same in every state.
    const float down = paint (true, true).getPixelAt (10, 1).getAlpha();
    EXPECT_GT (down, 200.0f);
    EXPECT_NEAR (down * 0.8f, paint (false, false).getPixelAt (10, 1).getAlpha(), 2.0f);
    EXPECT_NEAR (down * 0.9f, paint (true, false).getPixelAt (10, 1).getAlpha(), 2.0f);
    button.setEnabled (false);
    EXPECT_NEAR (down * 0.4f, paint (false, false).getPixelAt (10, 1).getAlpha(), 2.0f);
    EXPECT_NEAR (down * 0.5f, paint (true, true).getPixelAt (10, 1).getAlpha(), 2.0f);
    button.setEnabled (true);

    const auto normal = paint (false, false);
    button.setToggleState (true, dontSendNotification);
    const auto toggled = paint (false, false);

    int differing = 0;
    for (int y = 6; y < 14; ++y)
        for (int x = 6; x < 14; ++x)
            differing += normal.getPixelAt (x, y) != toggled.getPixelAt (x, y);
    EXPECT_GT (differing, 5);
}
} // namespace
