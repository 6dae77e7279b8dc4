#include "shell/dialogs/FVDialogWindow.h"

FVDialogWindow::FVDialogWindow (const String& title)
    : DialogWindow (title, Colour::greyLevel (128.0f / 255.0f), false, true)
{
    setUsingNativeTitleBar (false);
    setTitleBarButtonsRequired (DocumentWindow::closeButton, true);
}

int FVDialogWindow::getDesktopWindowStyleFlags() const
{
    return DocumentWindow::getDesktopWindowStyleFlags() & ~ComponentPeer::windowAppearsOnTaskbar;
}

void FVDialogWindow::closeButtonPressed()
{
    if (auto* handler = dynamic_cast<DialogCloseRequestHandler*> (getContentComponent()))
        if (handler->dialogCloseRequested())
            return;

    setVisible (false);
}

bool FVDialogWindow::escapeKeyPressed()
{
    // The dialogs have no way out but their own buttons: Escape is not a "No" or a "Cancel".
    return false;
}
