#pragma once

// shell/widgets: the application's looks (FVLookAndFeel for windows, dialogs and everything in them,
// SliderLookAndFeel for the players' volume pop-up, iWindowButton for the title bars) and the small
// components shared by the areas and modes: the dimmer (BlackComponent), the layout bar
// (LayoutResizerBar).

#include <JuceHeader.h>

/** The application's look, drawn over the toolkit's: dark grey scroll bars without arrow buttons,
    light title-bar gradients in the message file's title font with round iWindowButtons, a 12 x 12
    knob picture as slider thumb, a yellow frame round the focused editor, and the message file's
    "Main" font for menus, tooltips, combo boxes and tick boxes. Every text it draws or lays out
    (labels, buttons, menu items, tooltips, titles) takes its font through fontForText, so that
    each shows its letters in any language. Everything else keeps the toolkit's drawing and colours.

    The title typeface names the font of dialog title bars; empty means the message file's "Main"
    font. The main window's title (a window holding a child named "FerrovelWindow") always uses the
    message file's "Window/TitleName" font.

    A component that uses this look must be given another (or none) before the look is deleted.
    Message thread only. */
class FVLookAndFeel : public LookAndFeel_V2
{
public:
    explicit FVLookAndFeel (const String& titleTypeface);
    ~FVLookAndFeel() override;

    const String& getTitleTypeface() const { return titleTypeface; }

    void drawToggleButton (Graphics&, ToggleButton&, bool isMouseOver, bool isButtonDown) override;
    void drawTickBox (Graphics&, Component&, float x, float y, float w, float h,
                      bool ticked, bool isEnabled, bool isMouseOver, bool isButtonDown) override;

    void drawScrollbar (Graphics&, ScrollBar&, int x, int y, int width, int height, bool isVertical,
                        int thumbStart, int thumbSize, bool isMouseOver, bool isMouseDown) override;
    int getMinimumScrollbarThumbSize (ScrollBar&) override;
    int getDefaultScrollbarWidth() override;
    int getScrollbarButtonSize (ScrollBar&) override;

    void drawTextEditorOutline (Graphics&, int width, int height, TextEditor&) override;

    void drawPopupMenuBackground (Graphics&, int width, int height) override;

    /** "Main" at 14, or while a menu item is measured or drawn, the font for its text. */
    Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize (const String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    void drawPopupMenuItem (Graphics&, const Rectangle<int>& area, bool isSeparator, bool isActive, bool isHighlighted,
                            bool isTicked, bool hasSubMenu, const String& text, const String& shortcutKeyText,
                            const Drawable* icon, const Colour* textColour) override;
    void drawPopupMenuSectionHeader (Graphics&, const Rectangle<int>& area, const String& sectionName) override;

    /** The label's or button's own font, for its text (fontForText). */
    Font getLabelFont (Label&) override;
    Font getTextButtonFont (TextButton&, int buttonHeight) override;

    Font getComboBoxFont (ComboBox&) override;

    void drawLinearSliderBackground (Graphics&, int x, int y, int width, int height, float sliderPos,
                                     float minSliderPos, float maxSliderPos, Slider::SliderStyle, Slider&) override;
    void drawLinearSliderThumb (Graphics&, int x, int y, int width, int height, float sliderPos,
                                float minSliderPos, float maxSliderPos, Slider::SliderStyle, Slider&) override;

    /** The tooltip box: the text's layout plus 16 by 8 pixels, beside the pointer. */
    Rectangle<int> getTooltipBounds (const String& text, Point<int> screenPos, Rectangle<int> parentArea) override;
    void drawTooltip (Graphics&, const String& text, int width, int height) override;

    void drawCornerResizer (Graphics&, int w, int h, bool isMouseOver, bool isMouseDragging) override;

    void drawDocumentWindowTitleBar (DocumentWindow&, Graphics&, int w, int h, int titleSpaceX, int titleSpaceW,
                                     const Image* icon, bool drawTitleTextOnLeft) override;

    /** An iWindowButton for the close, minimise and maximise types; null for any other. The caller
        owns it. */
    Button* createDocumentWindowButton (int buttonType) override;

    void positionDocumentWindowButtons (DocumentWindow&, int x, int y, int w, int h, Button* minimise,
                                        Button* maximise, Button* close, bool onLeft) override;

    void drawStretchableLayoutResizerBar (Graphics&, int w, int h, bool isVertical, bool isMouseOver,
                                          bool isDragging) override;

    /** The font of the window's title bar, before its height is set: "Window/TitleName" for the main
        window, else the title typeface at 12 when one was given, else "Main". */
    Font getTitleFont (DocumentWindow&) const;

    /** A tooltip's text: "Main" at 12, plain, left-justified, lines balanced within 400 pixels. */
    static TextLayout createTooltipLayout (const String& text, Colour colour);

    /** A button's colour for its state: saturation x 1.3 with keyboard focus, else x 0.9; then
        contrasting by 0.2 when down, else by 0.1 under the mouse. */
    static Colour createBaseColour (Colour colour, bool hasKeyboardFocus, bool isMouseOver, bool isButtonDown);

private:
    Image knob;
    String titleTypeface;
    String menuItemText;   // the menu item being measured or drawn: the toolkit asks for its font without it

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FVLookAndFeel)
};
