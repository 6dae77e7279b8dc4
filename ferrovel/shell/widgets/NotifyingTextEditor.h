#pragma once

#include <JuceHeader.h>

#include "shell/widgets/EditorFontFollower.h"

/** A TextEditor that also tells when its caret moved and when it gained the keyboard focus, which
    the toolkit's editor does not. Both are posted through the message queue, like the toolkit's
    own notifications; a posted message for an editor deleted meanwhile is dropped.
    Its text keeps a face that has its letters (see EditorFontFollower): at once for typed and
    pasted text, after followTextFont() for text set without notification. */
class NotifyingTextEditor : public TextEditor
{
public:
    class CaretAndFocusListener
    {
    public:
        virtual ~CaretAndFocusListener() = default;
        virtual void textEditorCaretMoved (TextEditor&) {}
        virtual void textEditorFocusGained (TextEditor&) {}
    };

    explicit NotifyingTextEditor (const String& name, juce_wchar passwordCharacter = 0);

    /** Puts all the text in the face its letters need now (see EditorFontFollower::follow). */
    void followTextFont() { fontFollower.follow(); }

    void addCaretAndFocusListener (CaretAndFocusListener* l) { caretListeners.add (l); }
    void removeCaretAndFocusListener (CaretAndFocusListener* l) { caretListeners.remove (l); }

    bool keyPressed (const KeyPress& key) override;
    void mouseDown (const MouseEvent& e) override;
    void mouseDrag (const MouseEvent& e) override;
    void mouseUp (const MouseEvent& e) override;
    void mouseDoubleClick (const MouseEvent& e) override;
    void insertTextAtCaret (const String& text) override;
    void focusGained (FocusChangeType cause) override;

private:
    /** Posts a caret-moved message when the caret is not where it was last reported. */
    void postCaretMoveIfAny();
    void post (void (CaretAndFocusListener::*event) (TextEditor&));

    int reportedCaret = 0;
    ListenerList<CaretAndFocusListener> caretListeners;
    EditorFontFollower fontFollower { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NotifyingTextEditor)
};
