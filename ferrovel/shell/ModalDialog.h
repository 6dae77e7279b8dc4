#pragma once

#include <JuceHeader.h>

/** The application's modal message boxes. */
enum ModalDialogType
{
    okBox = 0,
    okCancelBox = 1,
    customComponent = 2
};

/** Runs a modal dialog: for the boxes 1 after OK and 0 after Cancel or a close; for a custom
    component the value it ended the dialog with. */
int runModalDialog (const String& message, const String& lookAndFeelTypeface, const String& title,
                    ModalDialogType type, Component* content, bool centreOnScreen);

/** Answers every dialog in place of the user while set (tests); null restores the real dialogs. */
using ModalDialogResponder = std::function<int (const String& message, const String& title, ModalDialogType type)>;
void setModalDialogResponder (ModalDialogResponder responder);
