/*
 * Builds, shows and paints the property box of one folder. show calls prepare, which counts the
 * contents, lays out five text lines, sizes the box and adds the button and link; it then runs the
 * box modally and releases the content. paint draws the stored layouts, so the figures stay those
 * taken in prepare. The texts and layouts share one order, which the index-based getters rely on.
 */
#include "media/folders/FolderPropertyDialog.h"
#include "platform/files/FolderContents.h"

#include "platform/files/FileTransfer.h"
#include "platform/fonts/TextFont.h"
#include "shell/dialogs/ModalDialog.h"
#include "shell/l10n/LocalizeManager.h"
#include "shell/l10n/UIFont.h"
#include "shell/util/PathLines.h"
#include "shell/util/ThousandsSeparators.h"
#include "shell/widgets/FolderLinkButton.h"

namespace FolderPropertyDialogText
{
constexpr float maximumWidth = 400.0f;
constexpr float fontHeight = 14.0f;
const Colour background (52, 52, 52);
const Colour locationColour (120, 120, 255);

String folderPropertyText (const char* path)
{
    return LocalizeManager::getInstance()->getMessage (path);
}

// Wraps the text at maximumWidth and also appends it to texts. The calls must therefore come in
// the order label, location, files, folders, size, or getLineText would not match getLayout.
std::unique_ptr<TextLayout> layOut (StringArray& texts, const String& text, const Font& font, Colour colour, bool balanced)
{
    texts.add (text);
    AttributedString attributed;
    attributed.setJustification (Justification::left);
    attributed.append (text, fontForText (font, text), colour);
    auto layout = std::make_unique<TextLayout>();
    if (balanced)
        layout->createLayoutWithBalancedLineLengths (attributed, maximumWidth);
    else
        layout->createLayout (attributed, maximumWidth);
    return layout;
}

void drawAt (Graphics& g, const TextLayout* layout, float x, float y)
{
    if (layout != nullptr)
        layout->draw (g, { x, y, layout->getWidth(), layout->getHeight() });
}

float heightOf (const std::unique_ptr<TextLayout>& layout) { return layout != nullptr ? layout->getHeight() : 0.0f; }
float widthOf (const std::unique_ptr<TextLayout>& layout) { return layout != nullptr ? layout->getWidth() : 0.0f; }
} // namespace FolderPropertyDialogText

FolderPropertyDialog::FolderPropertyDialog() = default;

FolderPropertyDialog::~FolderPropertyDialog()
{
    release();
}

// The divisions cut off rather than round: 1,999 bytes read "1KB (1,999B)" and 999,999 read "999KB
// (999,999B)". The exact count in brackets makes up for it.
String FolderPropertyDialog::makeSizeText (int64 size, const String& byteText)
{
    const auto bytes = formatWithThousandsSeparators (size) + byteText;
    if (size < 1000)
        return bytes;
    if (size < 1000000)
        return String (size / 1000) + "KB (" + bytes + ")";
    return formatWithThousandsSeparators (size / 1000000) + "MB (" + bytes + ")";
}

// The filter passed to the walk leaves out the temporaries of file transfers.
FolderPropertyDialog::Counts FolderPropertyDialog::countContents (const File& folder, const File& within)
{
    const auto contents = FolderContents::below (folder, within, FileTransfer::isTransferTemporary);
    return { contents.files, contents.folders, contents.bytes };
}

String FolderPropertyDialog::prepare (const File& folder, const String& name, const File& within)
{
    using namespace FolderPropertyDialogText;
    // Starts from an empty box, as texts is only appended to; a second prepare would otherwise
    // shift the line indices.
    release();

    const String title = folderPropertyText ("Area/Work/Thumbnail/PropertyDialog/Title1") + name
                         + folderPropertyText ("Area/Work/Thumbnail/PropertyDialog/Title2");

    Font font = LocalizeManager::getInstance()->getFont ("Main");
    font.setHeight (fontHeight);
    font.setStyleFlags (Font::plain);

    label = layOut (texts, folderPropertyText ("Area/Work/Thumbnail/PropertyDialog/Where") + ": ", font, Colours::white, false);

    // The path is cut to fit beside the label, measured in the underlined working font, and shown
    // in the folder tree's typeface.
    font.setUnderline (true);
    // The label has to be laid out before this, since its width sets the room left: a label of 50
    // leaves 393 - 50 = 343.
    const auto locationText = breakPathIntoLines (folder.getFullPathName(), font, locationLineWidth (label->getWidth()), true);
    font.setTypefaceName (getUIFont ("Area/FolderCtl").getTypefaceName());
    location = layOut (texts, locationText, font, locationColour, false);

    // Undoes the typeface and underline of the location for the three lines that follow.
    font.setTypefaceName (LocalizeManager::getInstance()->getFont ("Main").getTypefaceName());
    font.setUnderline (false);

    const auto counts = countContents (folder, within);
    filesLine = layOut (texts, folderPropertyText ("Area/FolderCtl/PropertyDialog/Files") + ": " + String (counts.files), font,
                        Colours::white, true);
    foldersLine = layOut (texts, folderPropertyText ("Area/FolderCtl/PropertyDialog/Folders") + ": " + String (counts.folders), font,
                          Colours::white, true);
    sizeLine = layOut (texts, folderPropertyText ("Area/FolderCtl/PropertyDialog/FileSize") + ": "
                           + makeSizeText (counts.bytes, folderPropertyText ("Area/FolderCtl/PropertyDialog/Byte")),
                       font, Colours::white, true);

    // The widest need wins: label 50 and location 200 give 305, a size line of 180 gives 235, and
    // 192 is the least.
    const float width = jmax (label->getWidth() + location->getWidth() + 55.0f, sizeLine->getWidth() + 55.0f, 192.0f);
    const float height = location->getHeight() + filesLine->getHeight() + sizeLine->getHeight() + 106.0f;
    setSize ((int) width, (int) height);

    addOkButton();

    link = std::make_unique<FolderLinkButton> (folder);
    // Same origin as the location text in paint, so the link covers the path it opens.
    link->setBounds ((int) (label->getWidth() + 31.0f), 28, (int) location->getWidth(), (int) location->getHeight());
    addAndMakeVisible (link.get());
    return title;
}

// Can be called repeatedly, with or without content; show, prepare and the destructor all do so.
// The children are taken out of the box before they are deleted.
void FolderPropertyDialog::release()
{
    if (okButton != nullptr)
        removeChildComponent (okButton.get());
    if (link != nullptr)
        removeChildComponent (link.get());
    okButton.reset();
    link.reset();
    for (auto* layout : { &label, &location, &filesLine, &foldersLine, &sizeLine })
        layout->reset();
    texts.clear();
}

void FolderPropertyDialog::show (const File& folder, const String& name, const File& within)
{
    const String title = prepare (folder, name, within);
    setVisible (true);
    // The box itself is the dialog's content, and the call returns once the dialog has closed, so
    // the release below comes after its use.
    runModalDialog ("", getUIFont ("Main").getTypefaceName(), title, customComponent, this, false);
    release();
}

// An index outside 0 to 4 gives null, as does a released line.
const TextLayout* FolderPropertyDialog::getLayout (int index) const
{
    const std::unique_ptr<TextLayout>* layouts[] = { &label, &location, &filesLine, &foldersLine, &sizeLine };
    return isPositiveAndBelow (index, 5) ? layouts[index]->get() : nullptr;
}

// Lines are stacked by their measured heights: with a location 34 high and lines of 17, files
// start at 34 + 52 = 86, folders at 103 and size at 120. A missing layout counts as 0 high and is
// not drawn, so a released box paints just its background.
void FolderPropertyDialog::paint (Graphics& g)
{
    using namespace FolderPropertyDialogText;
    g.fillAll (background);

    const float locationHeight = heightOf (location);
    const float filesHeight = heightOf (filesLine);
    drawAt (g, label.get(), 24.0f, 28.0f);
    drawAt (g, location.get(), widthOf (label) + 31.0f, 28.0f);
    drawAt (g, filesLine.get(), 24.0f, locationHeight + 52.0f);
    drawAt (g, foldersLine.get(), 24.0f, locationHeight + filesHeight + 52.0f);
    drawAt (g, sizeLine.get(), 24.0f, locationHeight + filesHeight + heightOf (foldersLine) + 52.0f);
}
