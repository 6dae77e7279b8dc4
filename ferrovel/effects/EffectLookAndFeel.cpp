/*
 * Draws the combo box and the slider thumb from pictures and picks fonts by the text to be shown.
 * The toolkit asks for the menu font without saying which item it is for, so the measuring and
 * drawing overrides put the item's text in menuItemText and then call the base class, which calls
 * back into getPopupMenuFont.
 */
#include "effects/EffectLookAndFeel.h"

#include "platform/fonts/TextFont.h"
#include "shell/l10n/LocalizeManager.h"
#include "shell/widgets/KnobPicture.h"

#include <BinaryData.h>

EffectLookAndFeel::EffectLookAndFeel()
    : knob (getKnobPicture()),
      body (ImageCache::getFromMemory (BinaryData::effect_combo_body_png, BinaryData::effect_combo_body_pngSize)),
      arrow (ImageCache::getFromMemory (BinaryData::effect_combo_arrow_png, BinaryData::effect_combo_arrow_pngSize))
{
}

EffectLookAndFeel::~EffectLookAndFeel() = default;

Font EffectLookAndFeel::getPopupMenuFont()
{
    return fontForText (LocalizeManager::getInstance()->getFont ("Main"), menuItemText);
}

void EffectLookAndFeel::getIdealPopupMenuItemSize (const String& text, bool isSeparator, int standardMenuItemHeight,
                                                   int& idealWidth, int& idealHeight)
{
    // The previous text comes back on leaving, so a later font request does not pick a face for an
    // old item.
    const ScopedValueSetter<String> item (menuItemText, text);
    LookAndFeel_V2::getIdealPopupMenuItemSize (text, isSeparator, standardMenuItemHeight, idealWidth, idealHeight);
}

void EffectLookAndFeel::drawPopupMenuItem (Graphics& g, const Rectangle<int>& area, bool isSeparator, bool isActive,
                                           bool isHighlighted, bool isTicked, bool hasSubMenu, const String& text,
                                           const String& shortcutKeyText, const Drawable* icon, const Colour* textColour)
{
    // The shortcut is drawn in the same face, so its letters count in the choice as well.
    const ScopedValueSetter<String> item (menuItemText, text + shortcutKeyText);
    LookAndFeel_V2::drawPopupMenuItem (g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu, text,
                                       shortcutKeyText, icon, textColour);
}

Font EffectLookAndFeel::getComboBoxFont (ComboBox&)
{
    return LocalizeManager::getInstance()->getFont ("Main");
}

Font EffectLookAndFeel::getLabelFont (Label& label)
{
    return fontForText (label.getFont(), label.getText());
}

void EffectLookAndFeel::drawComboBox (Graphics& g, int width, int height, bool, int buttonX, int buttonY,
                                      int buttonW, int buttonH, ComboBox&)
{
    // The body's rows from the top, as many as the box is high (never past the picture's own).
    const int bodyRows = jmin (height, body.getHeight());
    // With a picture of 25 rows, a box 20 high shows the top 20 unscaled, while one 40 high
    // stretches all 25.
    g.drawImage (body, 0, 0, width - buttonW, height, 0, 0, body.getWidth(), bodyRows);

    // The arrow from its top-left corner, cut to the button, never scaled.
    const int arrowW = jmin (buttonW, arrow.getWidth()), arrowH = jmin (buttonH, arrow.getHeight());
    g.drawImage (arrow, buttonX, buttonY, arrowW, arrowH, 0, 0, arrowW, arrowH);
}

void EffectLookAndFeel::drawLinearSliderThumb (Graphics& g, int, int, int width, int height, float, float, float,
                                               Slider::SliderStyle, Slider& slider)
{
    const double range = slider.getMaximum() - slider.getMinimum();
    // For a range of 0 to 10, value 5 and width 94 give 5 / 10 x 100 = 50. The test for an empty
    // range avoids dividing by zero.
    int x = range != 0.0 ? (int) (slider.getValue() / range * (width + 6)) : 0;

    if (slider.getTextBoxPosition() == Slider::TextBoxLeft)
        x += slider.getTextBoxWidth();

    const int y = height / 2 - knob.getHeight() / 2;

    // Images are drawn with the context's current opacity, which earlier drawing may have lowered.
    g.setOpacity (1.0f);
    g.drawImageAt (knob, x, y);
}
