/*
 * Builds the box's text lines as ready-made layouts, sizes the box from their measured heights and
 * widths, and runs it modally on itself. prepare must come before painting or measuring: it lays
 * out the lines, adds the OK button and places the folder link. paint only draws the stored
 * layouts, so its offsets and those in prepare have to be changed together. release empties
 * everything again and leaves the object ready for another prepare.
 */
#include "media/thumbnails/PropertyDialog.h"

#include "platform/fonts/TextFont.h"
#include "shell/dialogs/ModalDialog.h"
#include "shell/l10n/LocalizeManager.h"
#include "shell/l10n/UIFont.h"
#include "shell/util/DateTimeText.h"
#include "shell/util/PathLines.h"
#include "shell/widgets/FolderLinkButton.h"

namespace PropertyDialogText
{
constexpr float maximumWidth = 400.0f;
constexpr float nameFontHeight = 14.0f;
const Colour background (52, 52, 52);
const Colour placeColour (120, 120, 255);

String propertyText (const char* path)
{
    return LocalizeManager::getInstance()->getMessage (path);
}

} // namespace PropertyDialogText

// Keeps the measured layout and its plain text under the same line index, replacing what was
// there. Text wider than maximumWidth wraps, which shows up in heightOf and so in the size of the
// box.
void PropertyDialog::layOut (Line line, const String& text, const Font& font, Colour colour)
{
    AttributedString attributed;
    attributed.setJustification (Justification::left);
    attributed.append (text, fontForText (font, text), colour);
    layouts[line] = std::make_unique<TextLayout>();
    layouts[line]->createLayout (attributed, PropertyDialogText::maximumWidth);
    texts[line] = text;
}

PropertyDialog::PropertyDialog() = default;

PropertyDialog::~PropertyDialog()
{
    release();
}

String PropertyDialog::formatDuration (double seconds)
{
    if (seconds == 0.0)
        return "00:00:00";
    // The fraction is dropped, not rounded: 3725.9 becomes 3725, which gives 1 hour, 62 % 60 = 2
    // minutes and 5 seconds, "01:02:05".
    const int s = (int) seconds;
    return String::formatted ("%02d:%02d:%02d", s / 3600, (s / 60) % 60, s % 60);
}

bool PropertyDialog::isSoundFile (const File& file)
{
    return StringArray { ".wav", ".mp3", ".m4a" }.contains (file.getFileExtension().toLowerCase());
}

// A line that has not been laid out, or was released, counts as 0, so sums over the lines need no
// null checks.
float PropertyDialog::heightOf (Line line) const
{
    return layouts[line] != nullptr ? layouts[line]->getHeight() : 0.0f;
}

float PropertyDialog::widthOf (Line line) const
{
    return layouts[line] != nullptr ? layouts[line]->getWidth() : 0.0f;
}

String PropertyDialog::prepare (const File& file, int width, int height, bool withResolution, double durationSeconds)
{
    using namespace PropertyDialogText;
    // Drops the content of an earlier call first, so that no old button or link stays behind as a
    // child.
    release();
    showResolution = withResolution;

    Font font = LocalizeManager::getInstance()->getFont ("Main");
    font.setHeight (PropertyDialogText::nameFontHeight); // named in full: a unity batch may hold another nameFontHeight
    font.setStyleFlags (Font::plain);

    const String title = propertyText ("Area/Work/Thumbnail/PropertyDialog/Title1") + file.getFileName()
                         + propertyText ("Area/Work/Thumbnail/PropertyDialog/Title2");
    layOut (nameLine, propertyText ("Area/Work/Thumbnail/PropertyDialog/FileName") + ": " + file.getFileName(), font,
            Colours::white);
    layOut (dateLine, propertyText ("Area/Work/Thumbnail/PropertyDialog/CreationDate") + ": " + formatDateTime (file.getCreationTime()),
            font, Colours::white);
    // Has to be laid out before the place line, whose permitted width is 393 less the width of
    // this label: a label 60 wide leaves 333.
    layOut (placeLabel, propertyText ("Area/Work/Thumbnail/PropertyDialog/Where") + ": ", font, Colours::white);

    // The file's path is cut to fit beside the label and shown in the folder tree's font.
    layOut (place, breakPathIntoLines (file.getFullPathName(), font, placeLineWidth (widthOf (placeLabel)), false),
            getUIFont ("Area/FolderCtl"), placeColour);

    Font small = LocalizeManager::getInstance()->getFont ("Main");
    small.setUnderline (false);
    // Laid out even when the resolution is not shown; paint then skips it and uses its height for
    // nothing.
    layOut (resolutionLine, propertyText ("Area/Work/Thumbnail/PropertyDialog/VideoResolution") + ": " + String (width)
                                + propertyText ("Area/Work/Thumbnail/PropertyDialog/Batsu") + String (height),
            small, Colours::white);
    layOut (durationLine, propertyText ("Area/Work/Thumbnail/PropertyDialog/Duration") + ": " + formatDuration (durationSeconds),
            small, Colours::white);

    // The 55 is the 31 that paint leaves between label and path (24 margin, 7 gap) plus 24 on the
    // right. Label 40 and path 100 give 195; anything below 192 is raised to 192.
    const float boxWidth = jmax (widthOf (placeLabel) + widthOf (place) + 55.0f, 192.0f);
    // The last two lines are not in the sum: paint starts them at the same three heights plus 91,
    // so 154 leaves 63 for them and the space below.
    const float boxHeight = heightOf (dateLine) + heightOf (nameLine) + heightOf (place) + 154.0f;
    setSize ((int) boxWidth, (int) boxHeight);

    addOkButton();

    link = std::make_unique<FolderLinkButton> (file.getParentDirectory());
    link->setFont (small, false);
    // The same offsets as paint uses for the place line, so the link lies exactly over the drawn
    // path, up to the cut to whole pixels.
    link->setBounds ((int) (widthOf (placeLabel) + 31.0f), (int) (heightOf (nameLine) + 52.0f), (int) widthOf (place),
                     (int) heightOf (place));
    addAndMakeVisible (link.get());
    return title;
}

// May be called repeatedly: the pointers are checked and end up null, so the destructor's call
// after showProperties finds nothing left to do.
void PropertyDialog::release()
{
    if (okButton != nullptr)
        removeChildComponent (okButton.get());
    if (link != nullptr)
        removeChildComponent (link.get());
    okButton.reset();
    link.reset();
    for (auto& layout : layouts)
        layout.reset();
    for (auto& text : texts)
        text.clear();
}

void PropertyDialog::showProperties (const File& file, int width, int height, bool withResolution, double durationSeconds)
{
    const String title = prepare (file, width, height, withResolution, durationSeconds);
    setVisible (true);
    // Returns only when the box has been closed, so the content must live until here and is
    // released afterwards.
    runModalDialog ("", "", title, customComponent, this, false);
    release();
}

void PropertyDialog::paint (Graphics& g)
{
    g.fillAll (PropertyDialogText::background);

    const auto drawAt = [&g, this] (Line line, float x, float y) {
        if (auto* layout = layouts[line].get())
            layout->draw (g, { x, y, layout->getWidth(), layout->getHeight() });
    };

    const float nameHeight = heightOf (nameLine), placeHeight = heightOf (place);
    // Leaves 15 between the date line and what follows (91 - 76). Heights of 17, 34 and 17 put the
    // date at 127 and the next line at 159.
    const float belowDate = nameHeight + placeHeight + heightOf (dateLine) + 91.0f;
    drawAt (nameLine, 24.0f, 28.0f);
    drawAt (placeLabel, 24.0f, nameHeight + 52.0f);
    drawAt (place, widthOf (placeLabel) + 31.0f, nameHeight + 52.0f);
    drawAt (dateLine, 24.0f, nameHeight + placeHeight + 76.0f);
    if (showResolution)
        drawAt (resolutionLine, 24.0f, belowDate);
    drawAt (durationLine, 24.0f, belowDate + (showResolution ? heightOf (resolutionLine) : 0.0f));
}
