#pragma once

#include <JuceHeader.h>

/** Keeps an editor's text in a face that has its letters as the text changes.

    The editor draws all its text in the fonts it was inserted with, and the toolkit puts no other
    face's glyph in place of one a face lacks: a name typed, pasted or set in another script would
    show empty boxes. follow() gives all the text fontForText (the font asked for, the text): the
    asked font itself while it has every letter (a Latin text keeps it exactly), else the same
    height and style in a face that has them. The font asked for is the editor's font as its owner
    last set it (setFont or applyFontToAllText between two follows).

    Follows on its own after each text change the editor reports (those come through the message
    queue); owners call follow() right after changes the editor does not report, such as
    setText without notification, and where the text must be in the right face at once. Changes
    only fonts: no text change, caret move or listener call. A password editor's face is chosen for
    its password character. Message thread only; the editor must outlive this. */
class EditorFontFollower : private TextEditor::Listener
{
public:
    explicit EditorFontFollower (TextEditor& editor);
    ~EditorFontFollower() override;

    void follow();

private:
    void textEditorTextChanged (TextEditor&) override { follow(); }
    String drawnText() const;

    TextEditor& editor;
    Font asked, applied;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorFontFollower)
};
