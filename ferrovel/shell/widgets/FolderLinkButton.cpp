/*
 * Sends a click to the replaced opener if one is set, otherwise to the desktop's handler, and logs
 * a failure.
 */
#include "shell/widgets/FolderLinkButton.h"

#include "platform/process/DetachedProgram.h"
#include "shell/settings/ErrorLog.h"

namespace FolderLinkButtonOpening
{
FolderLinkButton::Opener& replacedOpener()
{
    // One opener for the whole program, so setOpener() affects existing buttons too.
    static FolderLinkButton::Opener opener;
    return opener;
}
} // namespace FolderLinkButtonOpening

FolderLinkButton::FolderLinkButton (const File& folderToOpen)
    : HyperlinkButton ("", URL (folderToOpen)), folder (folderToOpen)
{
    setColour (textColourId, Colours::white);
    // HyperlinkButton puts the URL in its tooltip; this clears it.
    setTooltip ({});
}

FolderLinkButton::~FolderLinkButton() = default;

void FolderLinkButton::setOpener (Opener opener)
{
    FolderLinkButtonOpening::replacedOpener() = std::move (opener);
}

// The base version is not called, so it does not launch the URL.
void FolderLinkButton::clicked()
{
    const auto& replaced = FolderLinkButtonOpening::replacedOpener();
    String why;
    const bool started = replaced ? replaced (folder) : DetachedProgram::openWithDesktopHandler (folder, &why);
    if (! started)
        writeErrorLog ("FolderLinkButton::clicked() : ERROR cannot open " + folder.getFullPathName() + " " + why);
}
