/*
 * Checks that splitAtCharacter cuts a text at every separator and appends the pieces to the
 * caller's array, keeping what it already holds.
 */
#include "shell/util/SplitAtCharacter.h"

#include <gtest/gtest.h>

TEST (SplitAtCharacter, KeepsEveryPieceBetweenSeparators)
{
    // A text with n separators gives n + 1 pieces, empty ones included: ",," gives three and an
    // empty text gives one.
    struct Case { const char* text; std::vector<const char*> pieces; };
    const Case cases[] = {
        { "",            { "" } },
        { "a",           { "a" } },
        { "a,",          { "a", "" } },
        { ",a",          { "", "a" } },
        { ",,",          { "", "", "" } },
        { "ab,c,,def",   { "ab", "c", "", "def" } },
        { "a/b",         { "a/b" } },
    };

    for (const auto& c : cases)
    {
        StringArray parts;
        splitAtCharacter (',', c.text, parts);

        StringArray expected;
        for (auto* piece : c.pieces)
            expected.add (piece);

        EXPECT_EQ (expected, parts) << c.text;
    }
}

TEST (SplitAtCharacter, AppendsToWhatIsThereAndSplitsAtAnyCharacter)
{
    StringArray parts { "kept" };
    // The separator is a whole character, not a byte. In UTF-8 it takes three bytes, the first of
    // which also begins both its neighbours, so a split by bytes would tear them apart.
    splitAtCharacter (0x3001, String::fromUTF8 ("\xe3\x81\x82\xe3\x80\x81\xe3\x81\x84"), parts); // あ、い

    StringArray expected;
    expected.add ("kept");
    expected.add (String::fromUTF8 ("\xe3\x81\x82"));
    expected.add (String::fromUTF8 ("\xe3\x81\x84"));
    EXPECT_EQ (expected, parts);
}
