#pragma once

#include <JuceHeader.h>

/** The text-less link laid over a path in the property boxes: a click asks the desktop to open the
    folder with its own handler ("xdg-open" with the path as one argument, never a shell line, so
    no character of a folder name is ever interpreted). White text colour, no tooltip. Message
    thread only. */
class FolderLinkButton : public HyperlinkButton
{
public:
    explicit FolderLinkButton (const File& folder);
    ~FolderLinkButton() override;

    const File& getFolder() const { return folder; }

    /** Starts the program that opens a folder for the user; true when it was started. */
    using Opener = std::function<bool (const File& folder)>;
    /** Replaces how the folder is opened (tests); null restores the desktop's handler. */
    static void setOpener (Opener opener);

protected:
    void clicked() override;

private:
    File folder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FolderLinkButton)
};
