#include "shell/util/PathLines.h"

String breakPathIntoLines (const String& text, const Font& font, float maxWidth, bool measureLastCharacter)
{
    StringArray lines;
    const int length = text.length();
    const int lastMeasured = measureLastCharacter ? length - 1 : length - 2;
    int lineStart = 0;

    for (int m = 0; m <= lastMeasured; ++m)
    {
        // m > lineStart: the character that alone is too wide still makes a line of its own.
        if (m > lineStart && font.getStringWidthFloat (text.substring (lineStart, m + 1)) > maxWidth)
        {
            lines.add (text.substring (lineStart, m));
            lineStart = m;
        }
    }

    lines.add (text.substring (lineStart));
    return lines.joinIntoString ("\n");
}
