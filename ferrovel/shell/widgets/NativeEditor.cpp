#include "shell/widgets/NativeEditor.h"

NativeEditor::NativeEditor (const String& name, NativeEditorListener* l, bool multiLine)
    : listener (l), editor (std::make_unique<NotifyingTextEditor> (name))
{
    addAndMakeVisible (*editor);
    editor->addListener (this);
    editor->addCaretAndFocusListener (this);
    editor->setInterceptsMouseClicks (false, false);
    editor->setMultiLine (multiLine, multiLine);
    editor->setReturnKeyStartsNewLine (multiLine);
    editor->setPopupMenuEnabled (false);
    setWantsKeyboardFocus (true);
}

NativeEditor::~NativeEditor()
{
    editor->removeCaretAndFocusListener (this);
    editor->removeListener (this);
}

void NativeEditor::resized()
{
    editor->setBounds (getLocalBounds());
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
    editor->setInterceptsMouseClicks (true, true);
    editor->setLookAndFeel (&getLookAndFeel());
    editor->grabKeyboardFocus();
}

void NativeEditor::deactivate()
{
    if (! activated)
        return;
    editor->setInterceptsMouseClicks (false, true);
    editor->setBounds (0, 0, getWidth(), getHeight());
}

void NativeEditor::textEditorTextChanged (TextEditor&)
{
    // A one-line editor keeps the caret in view as text runs past its width.
    if (! editor->isMultiLine())
    {
        const auto caret = editor->getCaretRectangle();
        editor->scrollEditorToPositionCaret (jlimit (0, jmax (0, editor->getWidth() - 4), caret.getX()), caret.getY());
    }
    listener->nativeEditorTextChanged (this);
}

void NativeEditor::textEditorReturnKeyPressed (TextEditor&) { listener->nativeEditorReturnKeyPressed (this); }
void NativeEditor::textEditorEscapeKeyPressed (TextEditor&) { listener->nativeEditorEscapeKeyPressed (this); }
void NativeEditor::textEditorCaretMoved (TextEditor&) { listener->nativeEditorCaretMoved (this); }
void NativeEditor::textEditorFocusGained (TextEditor&) { listener->nativeEditorFocusGained (this); }

void NativeEditor::textEditorFocusLost (TextEditor&)
{
    deactivate();
    listener->nativeEditorFocusLost (this);
}
