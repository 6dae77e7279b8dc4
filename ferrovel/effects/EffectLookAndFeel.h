#pragma once

#include <JuceHeader.h>

/** The look of the effect mode's menus and of the upload page's category box: a combo box drawn
    as a dark body picture (109 x 25, stretched to the box's width less the arrow button) with the
    arrow button picture (21 x 25) unscaled at the button's place, in the message file's "Main" font,
    also in its pop-up menu; each text (the box's, each menu item) takes that font through
    fontForText, so that it shows its letters. A slider given this look shows the 12 x 12 knob picture as its thumb.
    Everything else is the toolkit's. The combo box that uses this look must drop it before the
    look is deleted. Message thread only. */
class EffectLookAndFeel : public LookAndFeel_V2
{
public:
    EffectLookAndFeel();
    ~EffectLookAndFeel() override;

    /** "Main" at its default height 12, or while a menu item is measured or drawn, the font for its text. */
    Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize (const String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    void drawPopupMenuItem (Graphics&, const Rectangle<int>& area, bool isSeparator, bool isActive, bool isHighlighted,
                            bool isTicked, bool hasSubMenu, const String& text, const String& shortcutKeyText,
                            const Drawable* icon, const Colour* textColour) override;

    /** The body picture over (0, 0, width - buttonW, height), the arrow picture at the button; the
        same while the button is down. */
    void drawComboBox (Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, ComboBox&) override;

    /** "Main" at its default height 12 (its label gives it the face for the text shown). */
    Font getComboBoxFont (ComboBox&) override;

    /** The label's own font, for its text (the combo box shows its text in a label). */
    Font getLabelFont (Label&) override;

    /** The knob at x = value / (maximum - minimum) x (width + 6), truncated (moved past a text box on
        the left), vertically centred, at its natural size. An empty range puts it at the left. */
    void drawLinearSliderThumb (Graphics&, int x, int y, int width, int height, float sliderPos,
                                float minSliderPos, float maxSliderPos, Slider::SliderStyle, Slider&) override;

    /** The pictures' sizes. */
    static constexpr int bodyWidth = 109, bodyHeight = 25, arrowWidth = 21, arrowHeight = 25;

private:
    Image knob, body, arrow;
    String menuItemText;  // the item being measured or drawn

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectLookAndFeel)
};
