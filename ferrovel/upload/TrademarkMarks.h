#pragma once

#include <JuceHeader.h>

#include <vector>

/** The "TM" marks that follow the video service's name on the upload pages. A line of text is
    drawn with a small raised mark right after each place where the name stands, and whatever
    follows the name moves right to make room: wherever the language and the font put the name,
    the mark lies over no text. */
namespace TrademarkMarks
{
/** The service's name as the texts write it. */
extern const char* const serviceName;

/** One piece of a laid-out line: a run of the text, or a mark. */
struct Piece
{
    String text;
    float x, width;
    bool isMark;
};

/** The line `text` in `font` from x = `left`: runs of text and the marks between them, in order.
    The runs are measured and drawn in the face their letters need (fontForText). */
std::vector<Piece> layOut (const String& text, const Font& font, float left);

/** The width of the laid-out line. */
float getWidth (const String& text, const Font& font);

/** Draws the line in one row, left-aligned and centred vertically in `area`, in `font` and the
    current colour; the marks are 6 high, raised to the top of the text. */
void drawText (Graphics& g, const String& text, const Font& font, Rectangle<int> area);

/** A hyperlink whose text carries the marks (for a link that names the service). */
class LinkButton : public HyperlinkButton
{
public:
    using HyperlinkButton::HyperlinkButton;

    /** The link's font, kept here too: the button does not hand its own back. */
    void setLinkFont (const Font& font, Justification justification);
    const Font& getLinkFont() const { return linkFont; }

    void paintButton (Graphics&, bool isMouseOverButton, bool isButtonDown) override;

private:
    Font linkFont;
};
} // namespace TrademarkMarks
