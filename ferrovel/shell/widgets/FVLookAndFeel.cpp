/*
 * Draws the controls and window frames with the colours and shapes defined at the top, and hands
 * what it doesn't draw itself to LookAndFeel_V2. Menu, tooltip and tick box fonts come from the
 * message file and then pass through fontForText together with the text to be shown. Menus need a
 * detour for this: their methods put the item's text in menuItemText, the base method asks
 * getPopupMenuFont for a font, and that reads the member. Tooltips are measured and drawn from the
 * same layout function, so box and text agree.
 */
#include "shell/widgets/FVLookAndFeel.h"

#include "platform/fonts/TextFont.h"
#include "shell/l10n/LocalizeManager.h"
#include "shell/widgets/KnobPicture.h"
#include "shell/widgets/iWindowButton.h"

namespace FVLookAndFeelParts
{
constexpr int scrollbarWidth = 16;
const Colour scrollbarSlot (97, 97, 97);
const Colour scrollbarEdge (69, 69, 69);
const Colour scrollbarThumb (0xffa9a9a9);
// Black at alpha 16 of 255, about 6 %: it tints the thumb without hiding its grey.
const Colour scrollbarThumbShade (0x10000000);
// Black at alpha 76 of 255, about 30 %.
const Colour scrollbarThumbOutline (0x4c000000);

const Colour editorFocusFrame (247, 205, 12);
const Colour editorFocusBevel (217, 175, 0);

const Colour resizerLight (0xffd3d3d3);
const Colour resizerDark (0xff555555);

/** The message file's font of path at the given height. */
Font messageFont (const String& path, float height)
{
    // The height given here replaces the one in the message file; the face and style stay.
    return LocalizeManager::getInstance()->getFont (path).withHeight (height);
}

/** A unit-square shape made of line segments of the given thickness. */
Path lines (std::initializer_list<Line<float>> segments, float thickness)
{
    Path shape;
    // Each segment is added as a closed outline of the given thickness, so the shape can be filled
    // without being stroked.
    for (const auto& segment : segments)
        shape.addLineSegment (segment, thickness);
    return shape;
}

/** The maximise button's full-screen shape: a frame open at the bottom right behind a square,
    in a 100-unit square, stroked 30 wide. */
Path fullScreenShape()
{
    Path outline;
    outline.startNewSubPath (45.0f, 100.0f);
    outline.lineTo (0.0f, 100.0f);
    outline.lineTo (0.0f, 0.0f);
    outline.lineTo (100.0f, 0.0f);
    outline.lineTo (100.0f, 45.0f);
    // The last two arguments are a width and a height, so the square spans 45 to 145; the stroke
    // then adds 15 units on either side of each line.
    outline.addRectangle (45.0f, 45.0f, 100.0f, 100.0f);

    Path stroked;
    PathStrokeType (30.0f).createStrokedPath (stroked, outline);
    return stroked;
}

// Picks the styles whose thumb is the knob picture; drawLinearSliderThumb leaves the others to the
// toolkit.
bool isSingleValueStyle (Slider::SliderStyle style)
{
    return style == Slider::LinearHorizontal || style == Slider::LinearVertical;
}
} // namespace FVLookAndFeelParts

// The knob picture is fetched once here and reused for each thumb drawn.
FVLookAndFeel::FVLookAndFeel (const String& typeface)
    : knob (getKnobPicture()), titleTypeface (typeface)
{
}

FVLookAndFeel::~FVLookAndFeel() = default;

Colour FVLookAndFeel::createBaseColour (Colour colour, bool hasKeyboardFocus, bool isMouseOver, bool isButtonDown)
{
    const auto base = colour.withMultipliedSaturation (hasKeyboardFocus ? 1.3f : 0.9f);

    // Down is tested before mouse-over, because a pressed button normally has the mouse over it
    // too and would otherwise get the weaker contrast.
    if (isButtonDown)
        return base.contrasting (0.2f);

    if (isMouseOver)
        return base.contrasting (0.1f);

    return base;
}

//==============================================================================
void FVLookAndFeel::drawToggleButton (Graphics& g, ToggleButton& button, bool isMouseOver, bool isButtonDown)
{
    const int width = button.getWidth(), height = button.getHeight();
    // Leaves 2 pixels above and below until the side reaches 20: a button 18 high gets a tick area
    // of 14, one 30 high gets 20.
    const float tick = jmin (20.0f, (float) height - 4.0f);

    drawTickBox (g, button, 4.0f, ((float) height - tick) * 0.5f, tick, tick, button.getToggleState(),
                 button.isEnabled(), isMouseOver, isButtonDown);

    g.setColour (Colours::white);
    g.setFont (fontForText (FVLookAndFeelParts::messageFont ("Main", jmin (15.0f, (float) height * 0.6f)),
                            button.getButtonText()));

    // Must follow setColour, which would replace the opacity with the colour's own.
    if (! button.isEnabled())
        g.setOpacity (0.5f);

    // The text starts 5 pixels after the tick size and ends 2 before the right edge: with a tick
    // of 14 it starts at 19 and is width - 21 wide. It may wrap to ten lines and be squeezed to 70
    // % before it is cut off.
    const int textX = (int) tick + 5;
    g.drawFittedText (button.getButtonText(), textX, 4, width - (int) tick - 7, height - 8,
                      Justification::centredLeft, 10, 0.7f);
}

void FVLookAndFeel::drawTickBox (Graphics& g, Component&, float x, float y, float w, float h,
                                 bool ticked, bool isEnabled, bool, bool)
{
    // The box takes only 70 % of the area and is centred in its height: for 20 by 20 it is 14 wide
    // and starts 3 below y.
    const float side = w * 0.7f;
    const Rectangle<float> box (x, y + (h - side) * 0.5f, side, side);
    const auto ink = isEnabled ? Colours::black : Colour (0xff808080);

    g.setColour (Colours::white);
    g.fillRect (box);
    g.setColour (ink);
    g.drawRect (box, 1.0f);

    if (ticked)
    {
        // The mark's points are scaled from a 9-unit grid to the whole area, not to the box, so
        // the tick reaches beyond the frame: for 20 by 20 its last point is at (13.3, 0), 3 pixels
        // above the box. It is drawn in the ink still set for the frame.
        Path mark;
        mark.startNewSubPath (1.5f, 3.0f);
        mark.lineTo (3.0f, 6.0f);
        mark.lineTo (6.0f, 0.0f);
        g.strokePath (mark, PathStrokeType (2.5f), AffineTransform::scale (w / 9.0f, h / 9.0f).translated (x, y));
    }
}

//==============================================================================
void FVLookAndFeel::drawScrollbar (Graphics& g, ScrollBar&, int x, int y, int width, int height, bool isVertical,
                                   int thumbStart, int thumbSize, bool, bool)
{
    g.setColour (FVLookAndFeelParts::scrollbarSlot);
    g.fillRect (x, y, width, height);

    // A darker edge on both sides.
    const int edge = width / 3;
    g.setGradientFill (ColourGradient (FVLookAndFeelParts::scrollbarEdge, 0.0f, 0.0f, FVLookAndFeelParts::scrollbarSlot, (float) edge, 0.0f, false));
    g.fillRect (x, y, edge, height);
    g.setGradientFill (ColourGradient (FVLookAndFeelParts::scrollbarSlot, (float) (width - edge), 0.0f, FVLookAndFeelParts::scrollbarEdge, (float) width, 0.0f, false));
    g.fillRect (x + width - edge, y, edge, height);

    // Without a thumb only the slot is drawn.
    if (thumbSize <= 0)
        return;

    // A bar 16 wide gets an inset of 2 on each side and so a thumb 12 wide; one 15 wide gets an
    // inset of 1 and a thumb of 13. The corner radius is half the thumb's thickness, which makes
    // its ends half circles.
    const float slotIndent = jmin (width, height) > 15 ? 1.0f : 0.0f;
    const float i = slotIndent + 1.0f;
    const auto fx = (float) x, fy = (float) y, fw = (float) width, fh = (float) height;

    Path thumb;
    if (isVertical)
        thumb.addRoundedRectangle (fx + i, (float) thumbStart + i, fw - 2 * i, (float) thumbSize - 2 * i, (fw - 2 * i) * 0.5f);
    else
        thumb.addRoundedRectangle ((float) thumbStart + i, fy + i, (float) thumbSize - 2 * i, fh - 2 * i, (fh - 2 * i) * 0.5f);

    g.setColour (FVLookAndFeelParts::scrollbarThumb);
    g.fillPath (thumb);

    if (isVertical)
    {
        // A gradient keeps its first colour before its starting point, so without the clip the
        // shade would darken the left half as well. The scope ends the clip before the outline,
        // which goes round the whole thumb.
        Graphics::ScopedSaveState clipped (g);
        g.reduceClipRegion (x + width / 2, y, width, height);
        g.setGradientFill (ColourGradient (FVLookAndFeelParts::scrollbarThumbShade, fx + fw * 0.6f, 0.0f, Colours::transparentBlack, fx + fw, 0.0f, false));
        g.fillPath (thumb);
    }
    else
    {
        g.setGradientFill (ColourGradient (FVLookAndFeelParts::scrollbarThumbShade, 0.0f, fy + fh * 0.6f, Colours::transparentBlack, 0.0f, fy + fh, false));
        g.fillPath (thumb);
    }

    g.setColour (FVLookAndFeelParts::scrollbarThumbOutline);
    g.strokePath (thumb, PathStrokeType (0.4f));
}

// Zero sets no lower limit, so the thumb's length follows the visible share of the content alone.
int FVLookAndFeel::getMinimumScrollbarThumbSize (ScrollBar&) { return 0; }

int FVLookAndFeel::getDefaultScrollbarWidth() { return FVLookAndFeelParts::scrollbarWidth; }

// Zero takes away the arrow buttons' room and leaves the full length to the thumb.
int FVLookAndFeel::getScrollbarButtonSize (ScrollBar&) { return 0; }

//==============================================================================
void FVLookAndFeel::drawTextEditorOutline (Graphics& g, int width, int height, TextEditor& editor)
{
    if (! editor.isEnabled())
        return;

    // The argument true also counts focus held by a child of the editor. A read-only editor keeps
    // the plain outline even when focused, so the yellow frame marks a field that accepts typing.
    if (editor.hasKeyboardFocus (true) && ! editor.isReadOnly())
    {
        g.setColour (FVLookAndFeelParts::editorFocusFrame);
        g.drawRect (0, 0, width, height, 2);
        g.setOpacity (1.0f);
        const auto bevel = FVLookAndFeelParts::editorFocusBevel.withMultipliedAlpha (0.75f);
        // The 2 extra pixels of height put two of the bevel's four bottom rows outside the editor,
        // where they are clipped, so the bevel is thinner along the bottom than at the top and
        // sides.
        drawBevel (g, 0, 0, width, height + 2, 4, bevel, bevel);
    }
    else
    {
        g.setColour (editor.findColour (TextEditor::outlineColourId));
        g.drawRect (0, 0, width, height);
        g.setOpacity (1.0f);
        const auto shadow = editor.findColour (TextEditor::shadowColourId);
        // Here two of three bottom rows fall outside, which leaves one.
        drawBevel (g, 0, 0, width, height + 2, 3, shadow, shadow);
    }
}

//==============================================================================
void FVLookAndFeel::drawPopupMenuBackground (Graphics& g, int, int)
{
    g.fillAll (findColour (PopupMenu::backgroundColourId));
}

Font FVLookAndFeel::getPopupMenuFont()
{
    return fontForText (FVLookAndFeelParts::messageFont ("Main", 14.0f), menuItemText);
}

void FVLookAndFeel::getIdealPopupMenuItemSize (const String& text, bool isSeparator, int standardMenuItemHeight,
                                               int& idealWidth, int& idealHeight)
{
    // Must be set before the base call, which measures with getPopupMenuFont. The setter puts the
    // former text back on return, so a later font request isn't answered for this item.
    const ScopedValueSetter<String> item (menuItemText, text);
    LookAndFeel_V2::getIdealPopupMenuItemSize (text, isSeparator, standardMenuItemHeight, idealWidth, idealHeight);
}

void FVLookAndFeel::drawPopupMenuItem (Graphics& g, const Rectangle<int>& area, bool isSeparator, bool isActive,
                                       bool isHighlighted, bool isTicked, bool hasSubMenu, const String& text,
                                       const String& shortcutKeyText, const Drawable* icon, const Colour* textColour)
{
    // The base method draws the name and the shortcut from one font, so the face has to suit the
    // letters of both.
    const ScopedValueSetter<String> item (menuItemText, text + shortcutKeyText);
    LookAndFeel_V2::drawPopupMenuItem (g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu, text,
                                       shortcutKeyText, icon, textColour);
}

void FVLookAndFeel::drawPopupMenuSectionHeader (Graphics& g, const Rectangle<int>& area, const String& sectionName)
{
    // The section header's font also comes from getPopupMenuFont.
    const ScopedValueSetter<String> item (menuItemText, sectionName);
    LookAndFeel_V2::drawPopupMenuSectionHeader (g, area, sectionName);
}

Font FVLookAndFeel::getLabelFont (Label& label)
{
    return fontForText (label.getFont(), label.getText());
}

Font FVLookAndFeel::getTextButtonFont (TextButton& button, int buttonHeight)
{
    // The toolkit chooses the size from the button's height; fontForText then changes at most the
    // face.
    return fontForText (LookAndFeel_V2::getTextButtonFont (button, buttonHeight), button.getButtonText());
}

Font FVLookAndFeel::getComboBoxFont (ComboBox&)
{
    // No fontForText is needed here: a combo box shows its text in a Label, whose font goes
    // through getLabelFont.
    return FVLookAndFeelParts::messageFont ("Main", 12.0f);
}

//==============================================================================
void FVLookAndFeel::drawLinearSliderBackground (Graphics&, int, int, int, int, float, float, float,
                                                Slider::SliderStyle, Slider&)
{
}

void FVLookAndFeel::drawLinearSliderThumb (Graphics& g, int x, int y, int width, int height, float sliderPos,
                                           float minSliderPos, float maxSliderPos, Slider::SliderStyle style,
                                           Slider& slider)
{
    if (! FVLookAndFeelParts::isSingleValueStyle (style))
    {
        // The toolkit's glass pointers (and sphere) in the thumb colour, shaded by createBaseColour.
        LookAndFeel_V2::drawLinearSliderThumb (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    const bool vertical = style == Slider::LinearVertical;
    // sliderPos is already a pixel position along the slider, so it gives one coordinate of the
    // centre and the middle of the other dimension gives the second. With a 12-pixel knob, a
    // horizontal slider at 50 whose middle is at y = 10 has its picture drawn at (44, 4).
    const float centreX = vertical ? (float) x + (float) width * 0.5f : sliderPos;
    const float centreY = vertical ? sliderPos : (float) y + (float) height * 0.5f;
    const float half = (float) knobPictureSize * 0.5f;

    g.setOpacity (1.0f);  // a picture takes the opacity of the colour last set
    g.drawImageAt (knob, roundToInt (centreX - half), roundToInt (centreY - half));
}

//==============================================================================
TextLayout FVLookAndFeel::createTooltipLayout (const String& text, Colour colour)
{
    AttributedString string;
    string.setJustification (Justification::left);
    string.append (text, fontForText (FVLookAndFeelParts::messageFont ("Main", 12.0f), text), colour);

    TextLayout layout;
    layout.createLayoutWithBalancedLineLengths (string, 400.0f);
    return layout;
}

Rectangle<int> FVLookAndFeel::getTooltipBounds (const String& text, Point<int> screenPos, Rectangle<int> parentArea)
{
    // The colour doesn't affect the size, so any will do. drawTooltip lays the text out again; a
    // change of font or width made in only one of the two places would make the text miss its box.
    const auto layout = createTooltipLayout (text, Colours::black);
    // Rounded up so that a fraction of a pixel isn't lost: a layout 100.2 wide gives 101 + 16 =
    // 117.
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
    // Centring shares out the room added by getTooltipBounds: about 8 pixels left and right, 4
    // above and below.
    layout.draw (g, Rectangle<float> (layout.getWidth(), layout.getHeight()).withCentre (box.getCentre()));
}

//==============================================================================
void FVLookAndFeel::drawCornerResizer (Graphics& g, int w, int h, bool, bool)
{
    const auto fw = (float) w, fh = (float) h;
    const float thickness = 0.05f * jmin (fw, fh);

    // Each pass draws a light diagonal and a dark one beside it, which looks like a groove. In a
    // 20 by 20 corner 0.25 gives the longest, from (5, 21) to (21, 5), and 0.85 the shortest, from
    // (17, 21) to (21, 17). The ends lie a pixel outside so that the lines run right up to the
    // edges.
    for (float d : { 0.25f, 0.45f, 0.65f, 0.85f })
    {
        g.setColour (FVLookAndFeelParts::resizerLight);
        g.drawLine (fw * d, fh + 1.0f, fw + 1.0f, fh * d, thickness);
        g.setColour (FVLookAndFeelParts::resizerDark);
        g.drawLine (fw * d + thickness, fh + 1.0f, fw + 1.0f, fh * d + thickness, thickness);
    }
}

//==============================================================================
Font FVLookAndFeel::getTitleFont (DocumentWindow& window) const
{
    // The main window is recognised only by the name of a direct child, so renaming that component
    // would give it the dialogs' title font.
    for (auto* child : window.getChildren())
        if (child->getName() == "FerrovelWindow")
            return LocalizeManager::getInstance()->getFont ("Window/TitleName");

    // The 12 is provisional: the title bar sets its own height afterwards.
    if (titleTypeface.isNotEmpty())
        return Font (titleTypeface, 12.0f, Font::plain);

    return LocalizeManager::getInstance()->getFont ("Main");
}

void FVLookAndFeel::drawDocumentWindowTitleBar (DocumentWindow& window, Graphics& g, int w, int h, int titleSpaceX,
                                                int titleSpaceW, const Image* icon, bool drawTitleTextOnLeft)
{
    if (w <= 0 || h <= 0)
        return;

    const bool active = window.isActiveWindow();
    const auto background = window.getBackgroundColour();

    // An active window gets the stronger gradient, 0.15 against 0.05.
    g.setGradientFill (ColourGradient::vertical (background, 0.0f, background.contrasting (active ? 0.15f : 0.05f), (float) h));
    g.fillAll();

    // Height and style are set last, so they hold whichever face was chosen: a bar 26 high gives a
    // font of about 15, never bold.
    const auto font = fontForText (getTitleFont (window), window.getName()).withHeight ((float) h * 0.58f).withStyle (Font::plain);
    g.setFont (font);

    int textW = font.getStringWidth (window.getName());
    int iconW = 0, iconH = 0;

    // The height is a divisor below, so an empty image must not get through.
    if (icon != nullptr && icon->getHeight() > 0)
    {
        iconH = (int) font.getHeight();
        // Scales the icon to the font's height in its own proportions, plus 4 pixels of spacing: a
        // 32 by 32 icon at height 15 takes 19.
        iconW = icon->getWidth() * iconH / icon->getHeight() + 4;
    }

    // From here to the icon's drawing textW covers icon and name together, so they are placed as
    // one block.
    textW = jmin (titleSpaceW, textW + iconW);
    // Centres on the whole bar, not on the title space, which the buttons may have made lopsided.
    int textX = drawTitleTextOnLeft ? titleSpaceX : jmax (titleSpaceX, (w - textW) / 2);

    // Pulls the block back from the buttons. With w = 400, a title space of 300 from x = 10 and a
    // block of 250, centring gives 75, which would end at 325, so it moves to 60. It can't pass
    // the left end, because textW was capped at titleSpaceW.
    if (textX + textW > titleSpaceX + titleSpaceW)
        textX = titleSpaceX + titleSpaceW - textW;

    if (iconW > 0)
    {
        g.setOpacity (active ? 1.0f : 0.6f);
        g.drawImageWithin (*icon, textX, (h - iconH) / 2, iconW, iconH, RectanglePlacement::centred, false);
        textX += iconW;
        textW -= iconW;
    }

    // A shadow one pixel below the name, which disappears into the gradient while active.
    g.setColour (background.contrasting (active ? 0.0f : 0.4f));
    g.drawText (window.getName(), textX, 2, textW, h, Justification::centredLeft, true);
    g.setColour (background.contrasting (active ? 1.0f : 0.4f));
    g.drawText (window.getName(), textX, 1, textW, h, Justification::centredLeft, true);
}

Button* FVLookAndFeel::createDocumentWindowButton (int buttonType)
{
    // Close and minimise pass one shape twice; maximise alone has a different second shape. The
    // background colours are red, amber and green.
    switch (buttonType)
    {
        case DocumentWindow::closeButton:
        {
            const auto cross = FVLookAndFeelParts::lines ({ { 0.0f, 0.0f, 1.0f, 1.0f }, { 1.0f, 0.0f, 0.0f, 1.0f } }, 0.35f);
            return new iWindowButton ("close", Colour (0xffdd1100), cross, cross);
        }

        case DocumentWindow::minimiseButton:
        {
            const auto bar = FVLookAndFeelParts::lines ({ { 0.0f, 0.5f, 1.0f, 0.5f } }, 0.25f);
            return new iWindowButton ("minimise", Colour (0xffaa8811), bar, bar);
        }

        case DocumentWindow::maximiseButton:
        {
            const auto plus = FVLookAndFeelParts::lines ({ { 0.5f, 0.0f, 0.5f, 1.0f }, { 0.0f, 0.5f, 1.0f, 0.5f } }, 0.25f);
            return new iWindowButton ("maximise", Colour (0xff119911), plus, FVLookAndFeelParts::fullScreenShape());
        }

        default:
            return nullptr;
    }
}

void FVLookAndFeel::positionDocumentWindowButtons (DocumentWindow&, int x, int y, int w, int h, Button* minimise,
                                                   Button* maximise, Button* close, bool onLeft)
{
    // A bar 26 high gives buttons of 20, placed 3 below its top; on the right the first starts 25
    // pixels before the bar's end, on the left 4 after its start.
    const int side = h - h / 4;
    const int top = y + h / 8;
    const int step = onLeft ? side : -side;
    int left = onLeft ? x + 4 : x + w - side / 4 - side;

    // Placement starts at the outer end, so close is outermost on either side. Swapping the other
    // two keeps minimise next to close on the left and maximise next to it on the right.
    for (auto* button : { close, onLeft ? minimise : maximise, onLeft ? maximise : minimise })
    {
        // A missing button is skipped before left moves on, so it leaves no gap.
        if (button == nullptr)
            continue;

        button->setBounds (left, top, side, side);
        left += step;
    }
}

//==============================================================================
void FVLookAndFeel::drawStretchableLayoutResizerBar (Graphics& g, int w, int h, bool, bool isMouseOver, bool isDragging)
{
    // A drag keeps the bar lit even when the pointer has slipped off it.
    const bool lit = isMouseOver || isDragging;
    const float alpha = lit ? 1.0f : 0.5f;

    g.fillAll (Colour::greyLevel ((lit ? 96.0f : 78.0f) / 255.0f).withAlpha (alpha));

    const auto fw = (float) w, fh = (float) h;
    // The grip dot's radius follows the thinner side: a bar 8 pixels thick gets 3.2, in either
    // direction.
    const float r = 0.4f * jmin (fw, fh);

    // The radial gradient starts near the dot's lower rim and ends about five radii away, above
    // the dot. The dot's top is two radii from the start, so it gets only about 40 % of the way to
    // the darker grey.
    g.setGradientFill (ColourGradient (Colour::greyLevel (192.0f / 255.0f).withAlpha (alpha), fw * 0.5f + r * 0.1f, fh * 0.5f + r,
                                       Colour::greyLevel (78.0f / 255.0f).withAlpha (alpha), fw * 0.5f, fh * 0.5f - r * 4.0f, true));
    g.fillEllipse (fw * 0.5f - r, fh * 0.5f - r, r * 2.0f, r * 2.0f);
}
