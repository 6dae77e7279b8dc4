#include "shell/widgets/FolderLinkButton.h"

#include "shell/settings/ErrorLog.h"

namespace FolderLinkButtonOpening
{
FolderLinkButton::Opener& replacedOpener()
{
    static FolderLinkButton::Opener opener;
    return opener;
}

/** The desktop's handler for a folder, started with an argument list. */
bool openWithDesktopHandler (const File& folder)
{
    // SEAM: moves onto the program-starting layer of platform/process once it is in.
    ChildProcess process;
    return process.start (StringArray { "xdg-open", folder.getFullPathName() }, 0);
}
} // namespace FolderLinkButtonOpening

FolderLinkButton::FolderLinkButton (const File& folderToOpen)
    : HyperlinkButton ("", URL (folderToOpen)), folder (folderToOpen)
{
    setColour (textColourId, Colours::white);
    setTooltip ({});
}

FolderLinkButton::~FolderLinkButton() = default;

void FolderLinkButton::setOpener (Opener opener)
{
    FolderLinkButtonOpening::replacedOpener() = std::move (opener);
}

void FolderLinkButton::clicked()
{
    const auto& replaced = FolderLinkButtonOpening::replacedOpener();
    const bool started = replaced ? replaced (folder) : FolderLinkButtonOpening::openWithDesktopHandler (folder);
    if (! started)
        writeErrorLog ("FolderLinkButton::clicked() : ERROR cannot open " + folder.getFullPathName());
}
