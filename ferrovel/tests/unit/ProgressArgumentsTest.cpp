/*
 * Covers what the progress window's process is started with and how it behaves: the argument text,
 * the pace of its bar and the message that ends the wait on the pipe. Arguments are one text of
 * five fields joined by underscores: pace, x, y, message key and typeface. The tests build that
 * text, parse it back, and feed the parser damaged forms.
 */
#include "progress/ProgressArguments.h"
#include "progress/ProgressProcess.h"
#include "progress/ProgressPace.h"

#include <gtest/gtest.h>

// The expected positions follow from a window of 350 x 150. In the first case x = 100 + (850 -
// 350) / 2 = 350 and y = 80 + (520 - 150) / 2 = 265. In the last, (300 - 350) / 2 = -25, so x = 10
// - 25 = -15.
TEST (ProgressArguments, PlacesTheWindowCentredOverTheMainWindow)
{
    struct Case
    {
        Rectangle<int> mainWindow;
        int pace;
        const char* key;
        const char* typeface;
        const char* expected;
    };
    const Case cases[] {
        { { 100, 80, 850, 520 }, 1, "TrimProcessingMessage", "Arial", "1_350_265_TrimProcessingMessage_Arial" },
        { { 100, 50, 850, 520 }, 3, "TrimProcessingMessage", "Arial", "3_350_235_TrimProcessingMessage_Arial" },
        { { 100, 50, 1000, 700 }, 11, "EffectProcessingMessage", "IPA Gothic", "11_425_325_EffectProcessingMessage_IPA Gothic" },
        // Halves truncate towards zero, also for a window narrower than the progress window.
        { { 0, 0, 351, 151 }, 2, "TrimProcessingMessage", "A", "2_0_0_TrimProcessingMessage_A" },
        { { 10, 10, 300, 100 }, 2, "TrimProcessingMessage", "A", "2_-15_-15_TrimProcessingMessage_A" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expected);
        const auto arguments = ProgressArguments::centredOver (c.pace, c.mainWindow, c.key, c.typeface);
        EXPECT_EQ (arguments.toText(), c.expected);

        // The text has to survive a round trip, negative positions and a typeface with a space
        // included.
        ProgressArguments back;
        ASSERT_TRUE (back.parse (arguments.toText()));
        EXPECT_EQ (back.toText(), c.expected);
    }
}

// The typeface comes last because it is the one field that may itself contain underscores;
// everything after the fourth one belongs to it unchanged.
TEST (ProgressArguments, OnlyTheFirstFourSeparatorsSplitSoATypefaceStaysWhole)
{
    ProgressArguments arguments;
    ASSERT_TRUE (arguments.parse ("4_10_-20_TrimProcessingMessage_My_Font Name; touch x_1"));
    EXPECT_EQ (arguments.pace, 4);
    EXPECT_EQ (arguments.x, 10);
    EXPECT_EQ (arguments.y, -20);
    EXPECT_EQ (arguments.messageKey, "TrimProcessingMessage");
    EXPECT_EQ (arguments.typeface, "My_Font Name; touch x_1");
}

TEST (ProgressArguments, MalformedTextsAreRefusedAndChangeNothing)
{
    const char* malformed[] { "", "1_2_3_Key", "a_2_3_Key_Face", "1_2_x_Key_Face", "1__3_Key_Face",
                              "1_2_3", "99999999999_2_3_Key_Face", "1_2.5_3_Key_Face", "-_2_3_Key_Face" };
    for (const auto* text : malformed)
    {
        SCOPED_TRACE (text);
        ProgressArguments arguments;
        // Gives a partial parse away: "1_2_x_Key_Face" has a valid pace of 1 before its bad third
        // number, yet the 7 must stay.
        arguments.pace = 7;
        EXPECT_FALSE (arguments.parse (text));
        EXPECT_EQ (arguments.pace, 7);
        EXPECT_TRUE (arguments.typeface.isEmpty());
    }

    // Empty key and typeface are fields too.
    ProgressArguments empty;
    // An empty number is refused, but an empty text field is accepted as long as all four
    // separators are there.
    EXPECT_TRUE (empty.parse ("1_2_3__"));
}

TEST (ProgressPace, TheBarGrowsWithTimeAndNeverFillsByItself)
{
    // Paces of zero and below have to give usable values as well; a NaN would fail the comparisons
    // that follow.
    for (const int pace : { -3, 0, 1, 2, 11 })
    {
        SCOPED_TRACE (pace);
        double previous = ProgressPace::fillAfter (0, pace);
        EXPECT_EQ (previous, 0.0);
        for (const double seconds : { 1.0, 10.0, 60.0, 600.0, 6000.0, 1.0e9 })
        {
            const auto fill = ProgressPace::fillAfter (seconds, pace);
            EXPECT_GE (fill, previous);
            EXPECT_LT (fill, 1.0);
            // The fill approaches a ceiling below 1 however long the work lasts, so a full bar
            // can't come from elapsed time alone.
            EXPECT_LE (fill, ProgressPace::highestFill);
            previous = fill;
        }
    }

    // A longer work moves the bar more slowly.
    EXPECT_GT (ProgressPace::fillAfter (20, 1), ProgressPace::fillAfter (20, 6));
}

TEST (ProgressPipe, OnlyTheExactConnectTextEndsTheWait)
{
    struct Case
    {
        // A std::string built with an explicit length keeps zero bytes, which a plain literal
        // would end at. One zero after the text is accepted, two are not.
        std::string bytes;
        bool ends;
    };
    const Case cases[] {
        { "Connect", true },
        { std::string ("Connect\0", 8), true },
        { "connect", false },
        { "Connect ", false },
        { std::string ("Connect\0\0", 9), false },
        { "Connec", false },
        { "", false },
        { "XConnect", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bytes);
        EXPECT_EQ (Pipe::isConnectMessage (MemoryBlock (c.bytes.data(), c.bytes.size())), c.ends);
    }
}

TEST (ProgressPipe, StoppingNoPipeGivesNull)
{
    // Stopping when nothing was started has no effect and hands null back.
    EXPECT_EQ (stopProgressProcess (nullptr), nullptr);
}
