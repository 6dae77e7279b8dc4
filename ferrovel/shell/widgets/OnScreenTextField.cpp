/*
 * Moves the field's text, caret and selection between kept members and a living editor. The
 * watcher calls followShowing(), which makes an editor at once but queues its removal;
 * dropEditorIfHidden() copies the state back just before deleting it. Setters store settings for
 * later editors and pass them to a living one, while the text and selection methods use the editor
 * when there is one and the kept copies otherwise. Both the editor's events and the field's own
 * posted changes end in report(), which calls the listeners.
 */
#include "shell/widgets/OnScreenTextField.h"

/** Tells the field whenever it starts or stops showing: its own visibility, any parent's, and
    its moves in and out of windows. */
struct OnScreenTextField::ShowingWatcher : public ComponentMovementWatcher
{
    explicit ShowingWatcher (OnScreenTextField& f) : ComponentMovementWatcher (&f), field (f) {}

    void componentMovedOrResized (bool, bool) override {}
    void componentPeerChanged() override { field.followShowing(); }
    void componentVisibilityChanged() override { field.followShowing(); }

    using ComponentMovementWatcher::componentMovedOrResized;
    using ComponentMovementWatcher::componentVisibilityChanged;

    OnScreenTextField& field;
};

OnScreenTextField::OnScreenTextField (const String& name, juce_wchar passwordChar)
    : Component (name), passwordCharacter (passwordChar)
{
    watcher = std::make_unique<ShowingWatcher> (*this);
}

OnScreenTextField::~OnScreenTextField()
{
    // Stopped before anything else goes, so that no change of visibility during destruction can
    // make or drop an editor.
    watcher.reset();
    if (editor != nullptr)
    {
        editor->removeCaretAndFocusListener (this);
        editor->removeListener (this);
    }
}

void OnScreenTextField::followShowing()
{
    if (isShowing())
    {
        if (editor == nullptr)
            makeEditor();
        return;
    }

    // One queued message is enough for several hidings in a row. If the field shows again before
    // it arrives, the editor is simply kept.
    if (editor == nullptr || dropQueued)
        return;

    // After the messages queued so far: the editor's reports of the hiding come first.
    dropQueued = true;
    MessageManager::callAsync ([safe = Component::SafePointer<OnScreenTextField> (this)]
    {
        if (auto* field = safe.getComponent())
            field->dropEditorIfHidden();
    });
}

void OnScreenTextField::makeEditor()
{
    editor = std::make_unique<NotifyingTextEditor> (getName(), passwordCharacter);
    editor->setFont (settings.font);
    editor->setMultiLine (settings.multiLine, settings.wordWrap);
    editor->setReturnKeyStartsNewLine (settings.returnKeyStartsNewLine);
    editor->setPopupMenuEnabled (settings.popupMenuEnabled);
    editor->setBounds (getLocalBounds());
    // Called with the settings in place but before the text, so a look set by a subclass is there
    // when the text is inserted and coloured.
    editorMade (*editor);

    // In the window first: the editor colours text as it is inserted, with the look it has then.
    addAndMakeVisible (*editor);
    editor->setText (text, false);
    editor->followTextFont();
    // A selection places the caret by itself, so the kept caret is needed only when nothing is
    // selected.
    if (selection.isEmpty())
        editor->setCaretPosition (caret);
    else
        editor->setHighlightedRegion (selection);

    editor->addListener (this);
    editor->addCaretAndFocusListener (this);
}

void OnScreenTextField::dropEditorIfHidden()
{
    // Cleared even when the editor stays, or a later hiding could never queue another removal.
    dropQueued = false;
    if (editor == nullptr || isShowing())
        return;

    // Must come before the reset, since the editor holds the only current text, selection and
    // caret.
    keepEditorState();
    editor->removeCaretAndFocusListener (this);
    editor->removeListener (this);
    editor.reset();
}

void OnScreenTextField::keepEditorState()
{
    text = editor->getText();
    selection = editor->getHighlightedRegion();
    caret = editor->getCaretPosition();
}

void OnScreenTextField::setFont (const Font& font)
{
    settings.font = font;
    if (editor != nullptr)
    {
        editor->setFont (font);
        editor->followTextFont();
    }
}

void OnScreenTextField::setMultiLine (bool multiLine, bool wordWrap)
{
    settings.multiLine = multiLine;
    settings.wordWrap = wordWrap;
    if (editor != nullptr)
        editor->setMultiLine (multiLine, wordWrap);
}

void OnScreenTextField::setReturnKeyStartsNewLine (bool startsNewLine)
{
    settings.returnKeyStartsNewLine = startsNewLine;
    if (editor != nullptr)
        editor->setReturnKeyStartsNewLine (startsNewLine);
}

void OnScreenTextField::setPopupMenuEnabled (bool enabled)
{
    settings.popupMenuEnabled = enabled;
    if (editor != nullptr)
        editor->setPopupMenuEnabled (enabled);
}

String OnScreenTextField::getText() const
{
    // While an editor lives the kept text may be out of date: typing does not touch it, and it is
    // refreshed only when the editor is dropped.
    return editor != nullptr ? editor->getText() : text;
}

void OnScreenTextField::setText (const String& newText, bool sendNotification)
{
    if (editor != nullptr)
    {
        editor->setText (newText, sendNotification);
        editor->followTextFont();
        return;
    }

    // The same text again leaves caret and selection alone and sends no report.
    if (newText == text)
        return;

    // As the editor does: the caret stays where it was, or at the end of a one-line text it was at the end of.
    const bool caretWasAtEnd = caret >= text.length();
    // Replaced only after the caret was compared with the old length, which is lost here.
    text = newText;
    // With the caret at 3 in "abc", the new text "hello" puts it at 5 in a one-line field but
    // leaves it at 3 in a multi-line one. A caret at 2 is cut to 1 when the text becomes "h".
    caret = caretWasAtEnd && ! settings.multiLine ? text.length() : jmin (caret, text.length());
    selection = Range<int>::emptyRange (caret);
    // Posted, not called directly, so setText() returns before listeners hear of the change, with
    // or without an editor.
    if (sendNotification)
        post (&Listener::fieldTextChanged);
}

int OnScreenTextField::getCaretPosition() const
{
    return editor != nullptr ? editor->getCaretPosition() : caret;
}

Range<int> OnScreenTextField::getHighlightedRegion() const
{
    return editor != nullptr ? editor->getHighlightedRegion() : selection;
}

void OnScreenTextField::setHighlightedRegion (Range<int> region)
{
    if (editor != nullptr)
    {
        editor->setHighlightedRegion (region);
        return;
    }

    // The part past the text is cut off: 3 to 9 in a text of five letters becomes 3 to 5, with the
    // caret at 5.
    selection = region.getIntersectionWith ({ 0, text.length() });
    caret = selection.getEnd();
}

void OnScreenTextField::resized()
{
    if (editor != nullptr)
        editor->setBounds (getLocalBounds());
}

void OnScreenTextField::post (void (Listener::*event) (OnScreenTextField&))
{
    MessageManager::callAsync ([safe = Component::SafePointer<OnScreenTextField> (this), event]
    {
        if (auto* field = safe.getComponent())
            field->report (event);
    });
}

void OnScreenTextField::report (void (Listener::*event) (OnScreenTextField&))
{
    // A listener may delete the field during its call; the checker then ends the loop before the
    // next listener is called with a dead field.
    listeners.callChecked (BailOutChecker (this), [this, event] (Listener& l) { (l.*event) (*this); });
}

void OnScreenTextField::textEditorTextChanged (TextEditor&) { report (&Listener::fieldTextChanged); }
void OnScreenTextField::textEditorReturnKeyPressed (TextEditor&) { report (&Listener::fieldReturnKeyPressed); }
void OnScreenTextField::textEditorEscapeKeyPressed (TextEditor&) { report (&Listener::fieldEscapeKeyPressed); }
void OnScreenTextField::textEditorFocusLost (TextEditor&) { report (&Listener::fieldFocusLost); }
void OnScreenTextField::textEditorCaretMoved (TextEditor&) { report (&Listener::fieldCaretMoved); }
void OnScreenTextField::textEditorFocusGained (TextEditor&) { report (&Listener::fieldFocusGained); }
