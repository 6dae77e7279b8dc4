/*
 * Lets the toolkit's editor handle each input first, then compares its caret with the position
 * last reported and posts a message when they differ. A caret moved by code alone is therefore
 * noticed only at the next key, mouse event, insertion or focus gain.
 */
#include "shell/widgets/NotifyingTextEditor.h"

NotifyingTextEditor::NotifyingTextEditor (const String& name, juce_wchar passwordCharacter)
    : TextEditor (name, passwordCharacter)
{
}

bool NotifyingTextEditor::keyPressed (const KeyPress& key)
{
    const bool used = TextEditor::keyPressed (key);
    postCaretMoveIfAny();
    return used;
}

void NotifyingTextEditor::mouseDown (const MouseEvent& e)
{
    TextEditor::mouseDown (e);
    postCaretMoveIfAny();
}

void NotifyingTextEditor::mouseDrag (const MouseEvent& e)
{
    TextEditor::mouseDrag (e);
    postCaretMoveIfAny();
}

void NotifyingTextEditor::mouseUp (const MouseEvent& e)
{
    TextEditor::mouseUp (e);
    postCaretMoveIfAny();
}

void NotifyingTextEditor::mouseDoubleClick (const MouseEvent& e)
{
    TextEditor::mouseDoubleClick (e);
    postCaretMoveIfAny();
}

void NotifyingTextEditor::insertTextAtCaret (const String& text)
{
    TextEditor::insertTextAtCaret (text);
    fontFollower.follow();
    postCaretMoveIfAny();
}

void NotifyingTextEditor::focusGained (FocusChangeType cause)
{
    TextEditor::focusGained (cause);
    // Queued before any caret message, so listeners hear of the focus first.
    post (&CaretAndFocusListener::textEditorFocusGained);
    postCaretMoveIfAny();
}

void NotifyingTextEditor::postCaretMoveIfAny()
{
    if (getCaretPosition() == reportedCaret)
        return;
    // Stored at posting, not at delivery: a typed letter passes here from insertTextAtCaret() and
    // again from keyPressed(), and the second pass finds nothing new to post.
    reportedCaret = getCaretPosition();
    post (&CaretAndFocusListener::textEditorCaretMoved);
}

void NotifyingTextEditor::post (void (CaretAndFocusListener::*event) (TextEditor&))
{
    MessageManager::callAsync ([safe = Component::SafePointer<NotifyingTextEditor> (this), event]
    {
        if (auto* editor = safe.getComponent())
            editor->caretListeners.call ([editor, event] (CaretAndFocusListener& l) { (l.*event) (*editor); });
    });
}
