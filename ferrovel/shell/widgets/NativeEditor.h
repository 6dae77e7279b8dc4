#pragma once

#include <JuceHeader.h>

#include <memory>

#include "shell/widgets/NotifyingTextEditor.h"

class NativeEditor;

class NativeEditorListener
{
public:
    virtual ~NativeEditorListener() = default;
    virtual void nativeEditorTextChanged (NativeEditor*) = 0;
    virtual void nativeEditorReturnKeyPressed (NativeEditor*) = 0;
    virtual void nativeEditorEscapeKeyPressed (NativeEditor*) = 0;
    virtual void nativeEditorFocusLost (NativeEditor*) = 0;
    virtual void nativeEditorCaretMoved (NativeEditor*) {}
    virtual void nativeEditorFocusGained (NativeEditor*) {}
};

/** A click-to-edit text field: its editor lets the mouse pass through to the field until the field
    is clicked or startEditing() is called, then takes the mouse and the keyboard focus; when the
    editor loses the focus it lets the mouse pass again and fills the field. Forwards the editor's
    six events (caret moves and focus gain included) to the listener, which is not owned.
    Message thread only. Input-method placement is not built on Linux. */
class NativeEditor : public Component,
                     private TextEditor::Listener,
                     private NotifyingTextEditor::CaretAndFocusListener
{
public:
    NativeEditor (const String& name, NativeEditorListener* listener, bool multiLine);
    ~NativeEditor() override;

    void setFont (const Font& font) { editor->setFont (font); }
    String getText() const { return editor->getText(); }
    /** Replaces the text and sends the change notification. */
    void setText (const String& text) { editor->setText (text, true); }
    void collapseSelectionTo (int index) { editor->setHighlightedRegion ({ index, index }); }
    int getHighlightedRegionStart() const { return editor->getHighlightedRegion().getStart(); }
    /** Activates the field as a click would. */
    void startEditing() { activate(); }

    bool isActivated() const { return activated; }
    TextEditor& getEditor() { return *editor; }

    void resized() override;
    void mouseDown (const MouseEvent&) override;
    void inputAttemptWhenModal() override;

private:
    void activate();
    void deactivate();

    void textEditorTextChanged (TextEditor&) override;
    void textEditorReturnKeyPressed (TextEditor&) override;
    void textEditorEscapeKeyPressed (TextEditor&) override;
    void textEditorFocusLost (TextEditor&) override;
    void textEditorCaretMoved (TextEditor&) override;
    void textEditorFocusGained (TextEditor&) override;

    NativeEditorListener* listener;
    std::unique_ptr<NotifyingTextEditor> editor;
    bool activated = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NativeEditor)
};
