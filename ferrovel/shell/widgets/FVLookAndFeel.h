#pragma once

// shell/widgets: the application's look (FVLookAndFeel, owned by the main window) and the small
// components shared by the areas and modes: the dimmer (BlackComponent), the layout bar
// (LayoutResizerBar).

#include <JuceHeader.h>

/** The application's look: the toolkit's own, with menus, combo boxes and tooltips in the message
    file's "Main" font so that every interface language has its glyphs. The typeface names the font of window titles;
    empty means the message file's font. */
class FVLookAndFeel : public LookAndFeel_V2
{
public:
    explicit FVLookAndFeel (const String& titleTypeface);

    const String& getTitleTypeface() const { return titleTypeface; }

    Font getPopupMenuFont() override;
    Font getComboBoxFont (ComboBox&) override;

    Rectangle<int> getTooltipBounds (const String& text, Point<int> screenPos, Rectangle<int> parentArea) override;
    void drawTooltip (Graphics&, const String& text, int width, int height) override;

private:
    String titleTypeface;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FVLookAndFeel)
};
