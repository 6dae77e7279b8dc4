/*
 * Runs modal dialogs, either by asking the responder that is set or by showing a real window.
 * runModalDialog makes that choice, and runModalDialogWindow builds the content, runs the modal
 * loop and takes everything apart again. The responder is one setting shared by the whole program.
 */
#include "shell/dialogs/ModalDialog.h"

#include "platform/display/KeyboardReturn.h"
#include "platform/display/ModalLoop.h"
#include "shell/dialogs/FVDialog.h"
#include "shell/dialogs/FVDialogWindow.h"
#include "shell/widgets/FVLookAndFeel.h"

namespace
{
ModalDialogResponder& responder()
{
    static ModalDialogResponder answer;
    return answer;
}

// The window must have its final size before this call. An area starting at x 0 and 1920 wide puts
// a 360 wide window at 960 - 180 = 780. Without a primary display the first centring stands.
void placeWindow (FVDialogWindow& window, bool centreOnScreen)
{
    window.centreAroundComponent (nullptr, window.getWidth(), window.getHeight());

    if (centreOnScreen)
    {
        if (const auto* display = Desktop::getInstance().getDisplays().getPrimaryDisplay())
        {
            const auto area = display->userArea;
            window.setTopLeftPosition (area.getX() + area.getWidth() / 2 - window.getWidth() / 2,
                                       area.getY() + area.getHeight() / 2 - window.getHeight() / 2);
        }
    }
}
} // namespace

void setModalDialogResponder (ModalDialogResponder newResponder)
{
    responder() = std::move (newResponder);
}

bool isModalDialogResponderSet()
{
    return responder() != nullptr;
}

int runModalDialog (const String& message, const String& lookAndFeelTypeface, const String& title,
                    ModalDialogType type, Component* content, bool centreOnScreen)
{
    if (responder())
        return responder() (message, title, type);

    return runModalDialogWindow (message, lookAndFeelTypeface, title, type, content, centreOnScreen);
}

int runModalDialogWindow (const String& message, const String& lookAndFeelTypeface, const String& title,
                          ModalDialogType type, Component* content, bool centreOnScreen)
{
    FVLookAndFeel lookAndFeel (lookAndFeelTypeface);
    std::unique_ptr<FVDialog> box;

    if (type == okBox || type == okCancelBox)
    {
        box = std::make_unique<FVDialog> (message, type == okCancelBox);
        content = box.get();
    }

    // Only customComponent can arrive here without content; it ends with 0 and no window is shown.
    if (content == nullptr)
        return 0;

    int exitValue = 0;
    KeyboardReturn keyboardReturn;   // before the window shows and takes the keyboard

    {
        FVDialogWindow window (title);
        window.setLookAndFeel (&lookAndFeel);
        window.setTitleBarButtonsRequired (0, true);
        window.setTitleBarHeight (19);
        window.setContentNonOwned (content, true);
        window.setResizable (false, false);
        placeWindow (window, centreOnScreen);

        // Shown by the loop as it becomes modal: a close request, however early, ends the box.
        exitValue = ModalLoop::run (window);   // asleep while the box waits for the user

        window.removeFromDesktop();
        // The content belongs to the caller or to box, so it is taken out before the window is
        // destroyed. The look and feel is a local too and is detached for the same reason.
        window.clearContentComponent();
        window.setLookAndFeel (nullptr);
    }
    keyboardReturn.giveBack();

    // A message box reports its own result; the loop's exit value counts only for the caller's
    // component.
    return box != nullptr ? box->getResult() : exitValue;
}
