/*
 * Ends the modal state before it tells the listener, and rechecks the face of the text after each
 * insertion.
 */
#include "shell/widgets/FVTextEditor.h"

FVTextEditor::FVTextEditor()
    : TextEditor ("TBTextEditor", 0)
{
}

void FVTextEditor::inputAttemptWhenModal()
{
    exitModalState (0);
    if (listener != nullptr)
        listener->textEditorInputAttemptWhenModal (this);
}

void FVTextEditor::insertTextAtCaret (const String& text)
{
    TextEditor::insertTextAtCaret (text);
    fontFollower.follow();
}
