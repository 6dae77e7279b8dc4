#pragma once

#include <JuceHeader.h>

#include <memory>

#include "shell/widgets/NotifyingTextEditor.h"

/** A text field whose toolkit editor lives only while the field is showing.

    Every living juce::TextEditor listens to the mouse of the whole desktop, and while anything
    does, the toolkit asks the window system for the pointer ten times a second. Fields that wait
    off screen (the pages of a mode that is not shown) would keep an idle program busy: this one
    makes its editor (a child filling the field) when it starts showing, and deletes it once it has
    stopped showing. The deletion waits for the messages already queued, so that the editor's own
    reports (the focus loss of a field hidden while it had the focus, a last text change) still
    arrive. The text, the selection and the settings below are kept while no editor lives and
    given to the next one.

    Reports go to the field's listeners with the field, for the editor's events and for changes
    made while no editor lives; they are posted through the message queue like the toolkit's, and
    dropped when the field is deleted meanwhile. Message thread only. */
class OnScreenTextField : public Component,
                          private TextEditor::Listener,
                          private NotifyingTextEditor::CaretAndFocusListener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void fieldTextChanged (OnScreenTextField&) {}
        virtual void fieldReturnKeyPressed (OnScreenTextField&) {}
        virtual void fieldEscapeKeyPressed (OnScreenTextField&) {}
        virtual void fieldFocusLost (OnScreenTextField&) {}
        virtual void fieldCaretMoved (OnScreenTextField&) {}
        virtual void fieldFocusGained (OnScreenTextField&) {}
    };

    /** A password character of 0 shows the text itself. */
    explicit OnScreenTextField (const String& name, juce_wchar passwordCharacter = 0);
    ~OnScreenTextField() override;

    void addListener (Listener* l) { listeners.add (l); }
    void removeListener (Listener* l) { listeners.remove (l); }

    void setFont (const Font& font);
    void setMultiLine (bool multiLine, bool wordWrap);
    void setReturnKeyStartsNewLine (bool startsNewLine);
    void setPopupMenuEnabled (bool enabled);
    bool isMultiLine() const { return settings.multiLine; }

    String getText() const;
    /** Replaces the text; a changed text is reported when sendNotification is set. */
    void setText (const String& text, bool sendNotification);
    int getCaretPosition() const;
    Range<int> getHighlightedRegion() const;
    void setHighlightedRegion (Range<int> region);

    /** The editor while the field shows (or has only just stopped showing), else nullptr. */
    TextEditor* getEditor() const { return editor.get(); }

    void resized() override;

protected:
    /** Called for each new editor, once the kept settings are in it; the kept text and selection
        follow once it is in the field (it colours text with the look it has then). */
    virtual void editorMade (TextEditor&) {}

private:
    struct Settings
    {
        Font font;
        bool multiLine = false, wordWrap = true, returnKeyStartsNewLine = false, popupMenuEnabled = true;
    };

    struct ShowingWatcher;

    void followShowing();
    void makeEditor();
    void dropEditorIfHidden();
    void keepEditorState();
    void post (void (Listener::*event) (OnScreenTextField&));
    void report (void (Listener::*event) (OnScreenTextField&));

    void textEditorTextChanged (TextEditor&) override;
    void textEditorReturnKeyPressed (TextEditor&) override;
    void textEditorEscapeKeyPressed (TextEditor&) override;
    void textEditorFocusLost (TextEditor&) override;
    void textEditorCaretMoved (TextEditor&) override;
    void textEditorFocusGained (TextEditor&) override;

    const juce_wchar passwordCharacter;
    Settings settings;
    String text;
    Range<int> selection;
    int caret = 0;
    ListenerList<Listener> listeners;
    std::unique_ptr<NotifyingTextEditor> editor;
    bool dropQueued = false;
    std::unique_ptr<ShowingWatcher> watcher;  // goes first: it calls back into the field

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OnScreenTextField)
};
