#include "gui/MovieTestScreen.h"
#include "shell/l10n/LocalizeManager.h"
#include "shell/settings/AppFolders.h"
#include "shell/widgets/FVLookAndFeel.h"
#include "support/MissingGlyphs.h"

#include <gtest/gtest.h>

namespace
{
/** Characters no installed face has: drawn, they are the face's empty boxes. */
const String emptyBoxes = String::charToString (0x10fffd) + String::charToString (0x10fffd);

/** A window in the application's look holding one label set as the edit mode sets its labels. */
class LabelWindow : public Component
{
public:
    explicit LabelWindow (const String& text)
    {
        setLookAndFeel (&look);
        label.setFont (Font ("Arial", 14.0f, Font::plain));
        label.setColour (Label::textColourId, Colours::white);
        label.setText (text, dontSendNotification);
        label.setBounds (0, 0, 120, 20);
        addAndMakeVisible (label);
        setOpaque (true);
        setBounds (60, 60, 120, 20);
        addToDesktop (0);
        setVisible (true);
    }

    ~LabelWindow() override { setLookAndFeel (nullptr); }

    void paint (Graphics& g) override { g.fillAll (Colours::black); }

    Image drawnLabel() { return label.createComponentSnapshot (label.getLocalBounds()); }

private:
    FVLookAndFeel look { "" };
    Label label;
};

int countInkedPixels (const Image& image)
{
    int inked = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            inked += image.getPixelAt (x, y).getBrightness() > 0.25f ? 1 : 0;
    return inked;
}

Image drawInWindow (const String& text)
{
    LabelWindow window (text);
    EXPECT_TRUE (MovieTest::waitFor ([&] { return window.isShowing(); }));
    return window.drawnLabel();
}
} // namespace

/** The edit mode's length label in Japanese ("長さ" and the time) shows its letters: the label's
    ink is not that of two empty boxes in the same place. */
TEST (LabelGlyphs, AJapaneseLabelIsDrawnWithItsLettersNotEmptyBoxes)
{
    const LocalizeManager japanese (1041, File (getLanguageDataFilePath()));
    const auto total = japanese.getMessage ("Area/Work/Edit/Total");
    ASSERT_TRUE (total.startsWith (String::fromUTF8 ("長さ"))) << total;
    const auto length = total.upToFirstOccurrenceOf (" ", false, false);

    const auto letters = drawInWindow (length);
    const auto boxes = drawInWindow (emptyBoxes);

    ASSERT_EQ (letters.getBounds(), boxes.getBounds());
    EXPECT_GT (countInkedPixels (letters), 20);
    EXPECT_GT (countInkedPixels (boxes), 0);
    EXPECT_GT (FerrovelTest::countDifferentPixels (letters, boxes), 20);
}
