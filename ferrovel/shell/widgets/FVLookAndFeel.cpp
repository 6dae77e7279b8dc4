#include "shell/widgets/FVLookAndFeel.h"
#include "shell/l10n/LocalizeManager.h"

FVLookAndFeel::FVLookAndFeel (const String& typeface)
    : titleTypeface (typeface)
{
}

static Font mainFont (float height)
{
    return LocalizeManager::getInstance()->getFont ("Main").withHeight (height);
}

Font FVLookAndFeel::getPopupMenuFont()
{
    return mainFont (14.0f);
}

Font FVLookAndFeel::getComboBoxFont (ComboBox&)
{
    return mainFont (12.0f);
}

/** A tooltip's text: "Main" at 12 px, left-justified, lines balanced within 400 px. */
static TextLayout createTooltipLayout (const String& text, Colour colour)
{
    AttributedString string;
    string.setJustification (Justification::left);
    string.append (text, mainFont (12.0f), colour);

    TextLayout layout;
    layout.createLayoutWithBalancedLineLengths (string, 400.0f);
    return layout;
}

Rectangle<int> FVLookAndFeel::getTooltipBounds (const String& text, Point<int> screenPos, Rectangle<int> parentArea)
{
    const auto layout = createTooltipLayout (text, Colours::black);
    const auto w = (int) std::ceil (layout.getWidth()) + 16;
    const auto h = (int) std::ceil (layout.getHeight()) + 8;

    // Beside the pointer, on the side of the screen's centre, as the toolkit places it.
    return Rectangle<int> (screenPos.x > parentArea.getCentreX() ? screenPos.x - (w + 12) : screenPos.x + 24,
                           screenPos.y > parentArea.getCentreY() ? screenPos.y - (h + 6) : screenPos.y + 6,
                           w, h)
        .constrainedWithin (parentArea);
}

void FVLookAndFeel::drawTooltip (Graphics& g, const String& text, int width, int height)
{
    g.fillAll (findColour (TooltipWindow::backgroundColourId));
    g.setColour (findColour (TooltipWindow::outlineColourId));
    g.drawRect (0, 0, width, height, 1);

    const auto layout = createTooltipLayout (text, findColour (TooltipWindow::textColourId));
    const Rectangle<float> box ((float) width, (float) height);
    layout.draw (g, Rectangle<float> (layout.getWidth(), layout.getHeight()).withCentre (box.getCentre()));
}
