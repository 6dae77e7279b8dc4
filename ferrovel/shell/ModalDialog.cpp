/*
 * Shows a modal box and returns its answer as an int. An installed responder is asked first, and
 * then no window opens; otherwise type picks a message box, an OK/Cancel box or a dialog around
 * the caller's component.
 */
#include "shell/ModalDialog.h"

namespace
{
ModalDialogResponder& responder()
{
    static ModalDialogResponder answer;
    return answer;
}
} // namespace

void setModalDialogResponder (ModalDialogResponder newResponder)
{
    responder() = std::move (newResponder);
}

int runModalDialog (const String& message, const String&, const String& title,
                    ModalDialogType type, Component* content, bool)
{
    if (responder())
        return responder() (message, title, type);

    switch (type)
    {
        case okBox:
            AlertWindow::showMessageBox (MessageBoxIconType::NoIcon, title, message);
            return 1;

        case okCancelBox:
            return AlertWindow::showOkCancelBox (MessageBoxIconType::NoIcon, title, message) ? 1 : 0;

        case customComponent:
        default:
        {
            if (content == nullptr)
                return 0;

            DialogWindow::LaunchOptions options;
            // The dialog only borrows content: the caller keeps ownership and must keep it alive
            // until runModal returns.
            options.content.setNonOwned (content);
            options.dialogTitle = title;
            options.useNativeTitleBar = false;
            options.resizable = false;
            return ignoreEscape (options).runModal();
        }
    }
}
