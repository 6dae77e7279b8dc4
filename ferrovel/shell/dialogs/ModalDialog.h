#pragma once

// shell/dialogs: message boxes and the other modal windows: ModalDialog runs them (and lets tests
// answer them), FVDialog and FVDialogWindow are their content and frame, SaveConfirmDialog and
// SaveFileDialog ask about saving, FVProgressWindow shows a long operation's progress.

#include <JuceHeader.h>

/** The kinds of modal dialog: a message with OK, a message with OK and Cancel, or the caller's
    own component. */
enum ModalDialogType
{
    okBox = 0,
    okCancelBox = 1,
    customComponent = 2
};

/** Runs a modal dialog titled title in the application's look (lookAndFeelTypeface names the title
    font; empty means the message file's). For the boxes (content null) the result is 1 after OK and
    0 after Cancel or a close request; for customComponent it is the value the content ended the
    dialog with (exitModalState of its DialogWindow), or 0 when the window was closed. The caller
    keeps its content. With centreOnScreen the dialog is centred on the main monitor, otherwise
    over the active window. Once the dialog has gone, the window below is active again and the
    component that had the keyboard before it has it again (see KeyboardReturn). While a responder
    is set (tests) it answers instead. */
int runModalDialog (const String& message, const String& lookAndFeelTypeface, const String& title,
                    ModalDialogType type, Component* content, bool centreOnScreen);

/** Runs the dialog as runModalDialog does, always on screen (never answered by a responder). */
int runModalDialogWindow (const String& message, const String& lookAndFeelTypeface, const String& title,
                          ModalDialogType type, Component* content, bool centreOnScreen);

/** Answers every dialog of runModalDialog in place of the user while set (tests); null restores
    the real dialogs. The answer is what runModalDialog returns. */
using ModalDialogResponder = std::function<int (const String& message, const String& title, ModalDialogType type)>;
void setModalDialogResponder (ModalDialogResponder responder);

/** True while a responder answers the dialogs. */
bool isModalDialogResponderSet();
