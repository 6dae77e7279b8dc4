/*
 * Passes the base field's reports on to one listener and switches the editor between letting the
 * mouse through and taking it. The object listens to itself as a field, so an event goes from the
 * editor through OnScreenTextField into the overrides here, then out. The activated flag outlives
 * single editors: nothing here clears it, and editorMade() reads it to set up the next one.
 */
#include "shell/widgets/NativeEditor.h"

NativeEditor::NativeEditor (const String& name, NativeEditorListener* l, bool multiLine)
    : OnScreenTextField (name), listener (l)
{
    addListener (this);
    setMultiLine (multiLine, multiLine);
    setReturnKeyStartsNewLine (multiLine);
    setPopupMenuEnabled (false);
    setWantsKeyboardFocus (true);
}

NativeEditor::~NativeEditor()
{
    removeListener (this);
}

void NativeEditor::editorMade (TextEditor& editor)
{
    // A field that was edited before lets the mouse reach the editor's parts, as after a focus loss.
    editor.setInterceptsMouseClicks (false, activated);
    if (activated)
        editor.setLookAndFeel (&getLookAndFeel());
}

void NativeEditor::mouseDown (const MouseEvent&)
{
    activate();
}

void NativeEditor::inputAttemptWhenModal()
{
    exitModalState (0);
}

void NativeEditor::activate()
{
    activated = true;
    // With no editor off screen, only the flag is kept: the next editor gets the look from it, but
    // not the focus.
    if (auto* editor = getEditor())
    {
        editor->setInterceptsMouseClicks (true, true);
        editor->setLookAndFeel (&getLookAndFeel());
        editor->grabKeyboardFocus();
    }
}

void NativeEditor::deactivate()
{
    auto* editor = getEditor();
    if (! activated || editor == nullptr)
        return;
    editor->setInterceptsMouseClicks (false, true);
    editor->setBounds (0, 0, getWidth(), getHeight());
}

void NativeEditor::fieldTextChanged (OnScreenTextField&)
{
    // A one-line editor keeps the caret in view as text runs past its width.
    auto* editor = getEditor();
    if (editor != nullptr && ! editor->isMultiLine())
    {
        // In an editor 100 wide a caret at x 130 is limited to 96, so the text scrolls left by 34;
        // a caret at 40 stays put.
        const auto caret = editor->getCaretRectangle();
        editor->scrollEditorToPositionCaret (jlimit (0, jmax (0, editor->getWidth() - 4), caret.getX()), caret.getY());
    }
    listener->nativeEditorTextChanged (this);
}

void NativeEditor::fieldReturnKeyPressed (OnScreenTextField&) { listener->nativeEditorReturnKeyPressed (this); }
void NativeEditor::fieldEscapeKeyPressed (OnScreenTextField&) { listener->nativeEditorEscapeKeyPressed (this); }
void NativeEditor::fieldCaretMoved (OnScreenTextField&) { listener->nativeEditorCaretMoved (this); }
void NativeEditor::fieldFocusGained (OnScreenTextField&) { listener->nativeEditorFocusGained (this); }

void NativeEditor::fieldFocusLost (OnScreenTextField&)
{
    // Done before the listener hears of it, so that a listener calling startEditing() here is not
    // undone.
    deactivate();
    listener->nativeEditorFocusLost (this);
}
