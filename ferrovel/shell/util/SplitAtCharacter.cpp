/*
 * Walks the text once; the terminating null closes the last piece as a separator would, so a
 * trailing separator leaves an empty piece.
 */
#include "shell/util/SplitAtCharacter.h"

void splitAtCharacter (juce_wchar separator, const String& text, StringArray& parts)
{
    auto pieceStart = text.getCharPointer();

    for (auto p = pieceStart;; )
    {
        const auto here = p;
        const auto c = p.getAndAdvance();

        if (c == separator || c == 0)
        {
            parts.add (String (pieceStart, here));
            pieceStart = p;
        }

        if (c == 0)
            break;
    }
}
