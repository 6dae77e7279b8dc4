/*
 * Compares the editor's font with the one last applied here; a difference means the owner has set
 * another, which becomes the font asked for.
 */
#include "shell/widgets/EditorFontFollower.h"

#include "platform/fonts/TextFont.h"

EditorFontFollower::EditorFontFollower (TextEditor& e)
    : editor (e), asked (e.getFont()), applied (e.getFont())
{
    editor.addListener (this);
}

EditorFontFollower::~EditorFontFollower()
{
    editor.removeListener (this);
}

void EditorFontFollower::follow()
{
    const auto current = editor.getFont();
    if (current != applied)
        asked = current;

    const auto chosen = fontForText (asked, drawnText());
    if (chosen != current)
        editor.applyFontToAllText (chosen);
    // Without this the next call would take a substitute face for the owner's choice.
    applied = chosen;
}

String EditorFontFollower::drawnText() const
{
    const auto passwordCharacter = editor.getPasswordCharacter();
    if (passwordCharacter != 0 && ! editor.isEmpty())
        return String::charToString (passwordCharacter);
    return editor.getText();
}
