#pragma once

// Shared by the thumbnail page's window tests: the page over a folder in a window of its own.

#include "media/thumbnails/ModeThumbnail.h"
#include "shell/settings/ApplicationState.h"

#include <JuceHeader.h>

namespace FerrovelTest
{
/** The thumbnail page shown over folder (no current file) in a 760 x 560 window, as the main
    component shows it: hidden while it is placed, then shown. Message thread only. */
struct ThumbnailPageWindow
{
    explicit ThumbnailPageWindow (const File& folder)
    {
        ApplicationState::setCurrentMode (1);
        ApplicationState::setCurrentFolder (folder);
        ApplicationState::setCurrentFileName ("");
        window.setUsingNativeTitleBar (false);
        page.setVisible (false);
        window.setContentNonOwned (&page, false);
        window.setBounds (30, 30, 760, 560);
        page.setBounds (0, 0, 760, 520);
        window.setVisible (true);
        page.setVisible (true);
    }

    ~ThumbnailPageWindow()
    {
        page.setVisible (false);
        window.clearContentComponent();
    }

    DocumentWindow window { "Page", Colours::grey, 0 };
    ModeThumbnail page;
};
} // namespace FerrovelTest
