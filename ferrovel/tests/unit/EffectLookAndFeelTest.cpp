#include "support/ScopedMessageFile.h"
#include "effects/EffectLookAndFeel.h"
#include "effects/EffectPullDownMenu.h"
#include "support/MissingGlyphs.h"
#include "shell/widgets/KnobPicture.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

namespace
{
Image effectPicture (const void* data, int size) { return ImageCache::getFromMemory (data, size); }
Image comboBody() { return effectPicture (BinaryData::effect_combo_body_png, BinaryData::effect_combo_body_pngSize); }
Image comboArrow() { return effectPicture (BinaryData::effect_combo_arrow_png, BinaryData::effect_combo_arrow_pngSize); }

/** Pixels of image within area (moved by offset) that differ from picture's. */
int differingPixels (const Image& image, Point<int> offset, const Image& picture, Rectangle<int> area)
{
    int differing = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            differing += image.getPixelAt (offset.x + x, offset.y + y) != picture.getPixelAt (x, y);
    return differing;
}

TEST (EffectLookAndFeel, PicturesHaveTheirSizes)
{
    EXPECT_EQ (Rectangle<int> (EffectLookAndFeel::bodyWidth, EffectLookAndFeel::bodyHeight), comboBody().getBounds());
    EXPECT_EQ (Rectangle<int> (EffectLookAndFeel::arrowWidth, EffectLookAndFeel::arrowHeight), comboArrow().getBounds());
    EXPECT_EQ (Rectangle<int> (12, 12), getKnobPicture().getBounds());
}

TEST (EffectLookAndFeel, BoxAndMenuUseTheMainFontAtTwelve)
{
    FerrovelTest::ScopedMessageFile messages ("effect-fonts", { { "<Main/>", "<Main font=\"DejaVu Serif\"/>" } });
    ASSERT_TRUE (messages.getMissing().isEmpty());

    EffectLookAndFeel look;
    ComboBox box;
    for (const auto& font : { look.getPopupMenuFont(), look.getComboBoxFont (box) })
    {
        EXPECT_EQ (String ("DejaVu Serif"), font.getTypefaceName());
        EXPECT_FLOAT_EQ (12.0f, font.getHeight());
        EXPECT_EQ ((int) Font::plain, font.getStyleFlags());
    }
}

/** The body stretched over the box less the button, the arrow unscaled at the button; the same
    picture while the button is down. A box as wide as the menus (130 x 25) shows both pictures
    exactly, since its button is 21 wide. */
TEST (EffectLookAndFeel, ComboBoxIsTheBodyAndArrowPictures)
{
    EffectLookAndFeel look;
    const auto body = comboBody(), arrow = comboArrow();

    for (int width : { 130, 200 })
    {
        ComboBox box;
        box.setLookAndFeel (&look);
        box.setBounds (0, 0, width, 25);

        auto paint = [&] (bool down)
        {
            Image image (Image::ARGB, width, 25, true);
            Graphics g (image);
            look.drawComboBox (g, width, 25, down, width - 21, 0, 21, 25, box);
            return image;
        };

        const auto up = paint (false), down = paint (true);
        EXPECT_EQ (0, differingPixels (up, { width - 21, 0 }, arrow, arrow.getBounds())) << width;
        EXPECT_EQ (0, differingPixels (down, {}, up, up.getBounds())) << width;

        if (width == 130)
            EXPECT_EQ (0, differingPixels (up, {}, body, body.getBounds()));
        else
            EXPECT_EQ (body.getPixelAt (50, 12), up.getPixelAt (90, 12));  // the flat middle, stretched

        // The toolkit places the box's button where the arrow picture fits.
        box.resized();
        EXPECT_EQ (21, width - box.getChildComponent (0)->getRight()) << width;
        box.setLookAndFeel (nullptr);
    }
}

/** The knob is placed by the value's share of the range over width + 6, after a text box on the
    left, vertically centred. */
TEST (EffectLookAndFeel, SliderThumbIsTheKnobAtTheValuesShare)
{
    EffectLookAndFeel look;
    const auto knob = getKnobPicture();

    struct Case { double value; Slider::TextEntryBoxPosition textBox; int expectedX; };
    for (const auto& c : { Case { 50.0, Slider::NoTextBox, 103 }, Case { 0.0, Slider::NoTextBox, 0 },
                           Case { 25.0, Slider::TextBoxLeft, 51 + 40 }, Case { 25.0, Slider::TextBoxRight, 51 } })
    {
        Slider slider (Slider::LinearHorizontal, c.textBox);
        slider.setTextBoxStyle (c.textBox, false, 40, 20);
        slider.setRange (0.0, 100.0);
        slider.setValue (c.value, dontSendNotification);

        Image image (Image::ARGB, 300, 21, true);
        {
            Graphics g (image);
            look.drawLinearSliderThumb (g, 0, 0, 200, 21, 0.0f, 0.0f, 0.0f, Slider::LinearHorizontal, slider);
        }

        // y = 21 / 2 - 12 / 2 = 4.
        EXPECT_EQ (0, differingPixels (image, { c.expectedX, 4 }, knob, knob.getBounds())) << c.value;
        int inked = 0;
        for (int y = 0; y < 21; ++y)
            for (int x = 0; x < 300; ++x)
                inked += ! image.getPixelAt (x, y).isTransparent();
        int knobInk = 0;
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x)
                knobInk += ! knob.getPixelAt (x, y).isTransparent();
        EXPECT_EQ (knobInk, inked) << c.value;
    }
}
} // namespace

namespace
{
/** The look with the font it gave the menu item last measured or drawn. */
struct FontRecordingLook : public EffectLookAndFeel
{
    Font getPopupMenuFont() override { return used = EffectLookAndFeel::getPopupMenuFont(); }
    Font used;
};
} // namespace

/** Under the English messages (a Latin "Main" font), every preset of the three menus of both
    message files is measured and drawn in the menu's height in a face that has its letters, and
    shown so in the box; the English presets keep the "Main" font itself. */
TEST (EffectLookAndFeel, EveryPresetOfBothMessageFilesShowsItsLetters)
{
    FerrovelTest::ScopedMessageFile messages ("effect-menu-glyphs", {});
    const auto mainFont = LocalizeManager::getInstance()->getFont ("Main");
    const File shippedData (getLanguageDataFilePath());

    for (const auto* fileName : { "language_data_en.xml", "language_data_jp.xml" })
    {
        for (const auto* name : { "Reverb", "Mastering", "Normalize" })
        {
            EffectPullDownMenu menu ("Title", shippedData.getSiblingFile (fileName).getFullPathName(), name);
            ASSERT_GT (menu.getNumItems(), 1) << fileName << " " << name;

            for (int i = 0; i < menu.getNumItems(); ++i)
            {
                const auto text = menu.getItemText (i);
                SCOPED_TRACE (text);
                FontRecordingLook look;

                int width = 0, height = 0;
                look.getIdealPopupMenuItemSize (text, false, 20, width, height);
                EXPECT_EQ (String(), FerrovelTest::lettersMissingIn (look.used, text)) << look.used.getTypefaceName();

                Image image (Image::ARGB, width, height, true);
                Graphics g (image);
                look.used = {};
                look.drawPopupMenuItem (g, image.getBounds(), false, true, false, false, false, text, {}, nullptr, nullptr);
                EXPECT_EQ (String(), FerrovelTest::lettersMissingIn (look.used, text)) << look.used.getTypefaceName();
                EXPECT_EQ (mainFont.getHeight(), look.used.getHeight());

                auto& box = menu.getComboBox();
                box.setSelectedId (i + 1, dontSendNotification);
                Label* label = nullptr;
                for (auto* child : box.getChildren())
                    if (auto* l = dynamic_cast<Label*> (child))
                        label = l;
                ASSERT_NE (nullptr, label);
                ASSERT_EQ (text, label->getText());
                const auto shown = box.getLookAndFeel().getLabelFont (*label);
                EXPECT_EQ (String(), FerrovelTest::lettersMissingIn (shown, text)) << shown.getTypefaceName();

                if (String (fileName) == "language_data_en.xml")
                    EXPECT_EQ (mainFont.getTypefaceName(), look.used.getTypefaceName());
            }
        }
    }
}
