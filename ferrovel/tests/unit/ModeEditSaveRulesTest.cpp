/*
 * Checks two pure rules for saving from ModeEdit with tables of inputs and expected strings: the
 * argument text for the progress window and the extension of a saved sound. No ModeEdit object is
 * created, so neither rule depends on any state.
 */
#include "media/edit/ModeEdit.h"

#include <gtest/gtest.h>

TEST (ModeEditSaveRules, TheProgressArgumentPacesByTheRangeAndCentresTheWindow)
{
    struct Case
    {
        uint32 start, end;
        int divisor;
        Rectangle<int> mainWindow;
        const char* expected;
    };
    // The fields are pace, x, y, text name and font. The window is centred as 350 by 150: x is 100
    // + (850 - 350) / 2 = 350 and y is 80 + (520 - 150) / 2 = 265.
    const Case cases[] {
        { 100000, 420000, ModeEdit::movieSaveDivisor, { 100, 80, 850, 520 }, "1_350_265_TrimProcessingMessage_Arial" },
        { 100000, 420000, ModeEdit::soundSaveDivisor, { 100, 80, 850, 520 }, "1_350_265_TrimProcessingMessage_Arial" },
        { 0, 1000000, ModeEdit::movieSaveDivisor, { 100, 50, 850, 520 }, "2_350_235_TrimProcessingMessage_Arial" },
        { 0, 1000000, ModeEdit::soundSaveDivisor, { 100, 50, 850, 520 }, "3_350_235_TrimProcessingMessage_Arial" },
        // 64 s exactly makes the second step; just below it does not.
        { 0, 640000, ModeEdit::movieSaveDivisor, { 0, 0, 350, 150 }, "2_0_0_TrimProcessingMessage_Arial" },
        { 0, 639999, ModeEdit::movieSaveDivisor, { 0, 0, 350, 150 }, "1_0_0_TrimProcessingMessage_Arial" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expected);
        EXPECT_EQ (ModeEdit::makeSaveProgressArguments (c.start, c.end, c.divisor, c.mainWindow, "Arial"), c.expected);
    }
}

TEST (ModeEditSaveRules, TheSoundExtensionFollowsTheSourceExtensionsCase)
{
    struct Case
    {
        const char* kind;
        const char* source;
        const char* expected;
    };
    // One capital in the source extension is enough for an upper-case result, so .Mov gives .WAV;
    // capitals in the file name do not count. An empty kind leaves the bare dot.
    const Case cases[] {
        { "mp3", "/m/CLIP0001.MOV", ".MP3" },
        { "wav", "/m/clip.mov", ".wav" },
        { "wav", "/m/Clip.Mov", ".WAV" },
        { "mp3", "/m/voice.mp3", ".mp3" },
        { "", "/m/silent.mov", "." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.source);
        EXPECT_EQ (ModeEdit::soundSaveExtension (c.kind, File (c.source)), c.expected);
    }
}
