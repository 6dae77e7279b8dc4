/*
 * Splits a line of text into runs and small raised marks, then measures or draws it from that one
 * layout. Width and drawing share the layout, so a measured width holds for the painted line as
 * long as text and font are the same. The link button draws its caption the same way and adds its
 * own colour states and underline.
 */
#include "upload/TrademarkMarks.h"

#include "platform/fonts/TextFont.h"

namespace TrademarkMarks
{
const char* const serviceName = "YouTube";

namespace
{
constexpr float markHeight = 6.0f, markGap = 1.0f;
constexpr int markBoxHeight = 10, markRaise = 2, linkTextInset = 1;
const char* const markText = "TM";

Font markFont (const Font& font) { return font.withHeight (markHeight); }
} // namespace

std::vector<Piece> layOut (const String& text, const Font& font, float left)
{
    std::vector<Piece> pieces;
    const String name (serviceName);
    // Counts a gap on both sides of the mark: drawing starts one gap in, and the text that follows
    // starts one gap after it.
    const float markWidth = markFont (font).getStringWidthFloat (markText) + 2.0f * markGap;
    const auto textFont = fontForText (font, text);
    float x = left;

    const auto add = [&] (const String& pieceText, float width, bool isMark) {
        pieces.push_back ({ pieceText, x, width, isMark });
        x += width;
    };
    const auto addRun = [&] (const String& run) {
        if (run.isNotEmpty())
            add (run, textFont.getStringWidthFloat (run), false);
    };

    // A run ends with the name itself and the next search starts behind it, so the loop always
    // moves on. "My YouTube clip" gives "My YouTube", a mark and " clip"; a text that ends with
    // the name gets no empty last run.
    int runStart = 0;
    for (int at = text.indexOf (name); at >= 0; at = text.indexOf (runStart, name))
    {
        const int nameEnd = at + name.length();
        addRun (text.substring (runStart, nameEnd));
        add (markText, markWidth, true);
        runStart = nameEnd;
    }
    addRun (text.substring (runStart));
    return pieces;
}

float getWidth (const String& text, const Font& font)
{
    const auto pieces = layOut (text, font, 0.0f);
    // The layout started at 0, so the right edge of the last piece is the width. An empty text has
    // no pieces and must not reach back().
    return pieces.empty() ? 0.0f : pieces.back().x + pieces.back().width;
}

void drawText (Graphics& g, const String& text, const Font& font, Rectangle<int> area)
{
    // Taken from the full font, not the mark's: in an area centred at y 20 a font 12 high has its
    // top at 14, and the mark's box begins at 12.
    const int textTop = area.getCentreY() - roundToInt (font.getHeight() / 2.0f);
    const auto textFont = fontForText (font, text);

    for (const auto& piece : layOut (text, font, (float) area.getX()))
    {
        if (piece.isMark)
        {
            g.setFont (markFont (font));
            g.drawText (piece.text, Rectangle<float> (piece.x + markGap, (float) (textTop - markRaise), piece.width, (float) markBoxHeight),
                        Justification::centredLeft, false);
        }
        else
        {
            g.setFont (textFont);
            g.drawText (piece.text, Rectangle<float> (piece.x, (float) area.getY(), piece.width + 1.0f, (float) area.getHeight()),
                        Justification::centredLeft, false);
        }
    }
    // The loop leaves the font of the last piece set, so the caller's font is put back.
    g.setFont (font);
}

void LinkButton::setLinkFont (const Font& font, Justification justification)
{
    linkFont = font;
    setFont (font, false, justification);
}

void LinkButton::paintButton (Graphics& g, bool isMouseOverButton, bool isButtonDown)
{
    // The colours of the toolkit's own link: darker under the mouse, darker still when pressed.
    const auto textColour = findColour (textColourId);
    if (! isEnabled())
        g.setColour (textColour.withMultipliedAlpha (0.4f));
    else if (isMouseOverButton)
        g.setColour (textColour.darker (isButtonDown ? 1.3f : 0.4f));
    else
        g.setColour (textColour);

    // The runs and the marks are drawn plain and underlined as one line, under the marks too.
    const auto plain = linkFont.withStyle (linkFont.getStyleFlags() & ~Font::underlined);
    const auto area = getLocalBounds().reduced (linkTextInset, 0);
    drawText (g, getButtonText(), plain, area);

    if (linkFont.isUnderlined())
    {
        const float textTop = (float) (area.getCentreY() - roundToInt (plain.getHeight() / 2.0f));
        const float underline = textTop + plain.getAscent() + 1.0f;
        // The qualified name is needed: inside this member function a plain getWidth finds the
        // component's own, which takes no text.
        g.fillRect (Rectangle<float> ((float) area.getX(), underline, TrademarkMarks::getWidth (getButtonText(), plain), 1.0f));
    }
}

} // namespace TrademarkMarks
