#pragma once

#include <JuceHeader.h>

#include "shell/widgets/OnScreenTextField.h"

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
    The editor lives only while the field shows (see OnScreenTextField); text and state are kept
    meanwhile. Message thread only. Input-method placement is not built on Linux. */
class NativeEditor : public OnScreenTextField,
                     private OnScreenTextField::Listener
{
public:
    NativeEditor (const String& name, NativeEditorListener* listener, bool multiLine);
    ~NativeEditor() override;

    /** Replaces the text and sends the change notification. */
    void setText (const String& text) { OnScreenTextField::setText (text, true); }
    void collapseSelectionTo (int index) { setHighlightedRegion ({ index, index }); }
    int getHighlightedRegionStart() const { return getHighlightedRegion().getStart(); }
    /** Activates the field as a click would; off screen it only marks the field activated. */
    void startEditing() { activate(); }

    bool isActivated() const { return activated; }

    void mouseDown (const MouseEvent&) override;
    void inputAttemptWhenModal() override;

private:
    void activate();
    void deactivate();
    void editorMade (TextEditor&) override;

    void fieldTextChanged (OnScreenTextField&) override;
    void fieldReturnKeyPressed (OnScreenTextField&) override;
    void fieldEscapeKeyPressed (OnScreenTextField&) override;
    void fieldFocusLost (OnScreenTextField&) override;
    void fieldCaretMoved (OnScreenTextField&) override;
    void fieldFocusGained (OnScreenTextField&) override;

    NativeEditorListener* listener;
    bool activated = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NativeEditor)
};
