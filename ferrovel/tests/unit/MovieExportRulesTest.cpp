/*
 * Checks the rules applied when part of a movie is exported: which time range is really used, and
 * how the destination file is named. The range, copy number and extension rules are pure
 * calculations on tables of cases. The unique name rule looks at the disk, so its test first fills
 * a scratch folder.
 */
#include <gtest/gtest.h>

#include "media/movie/MovaraComponent.h"
#include "shell/dialogs/UniqueDestinationPath.h"
#include "support/TestEnvironment.h"

// A start moves back to the first frame of its group and an end goes to the last frame of its
// group, both rounded up to hundredths. At 30 frames per second and 16 bits, end 4.0 is frame 120
// and becomes frame 119, 3.9667 s, hence 3.97. With 24 bits, end 2.0 is frame 60 and becomes frame
// 63, hence 2.1.
TEST (MovieExportRules, SnapsRangesOutwardToFrameGroups)
{
    const struct
    {
        double rate;
        int bits;
        double start, end, snappedStart, snappedEnd;
    } cases[] = {
        { 30000.0 / 1001.0, 16, 1.0, 5.0, 0.0, 4.98 },
        { 60000.0 / 1001.0, 16, 2.0, 3.0, 1.01, 2.99 },
        { 30.0, 24, 1.0, 2.0, 0.0, 2.1 },
        { 30.0, 16, 0.0, 1.0, 0.0, 0.97 },
        { 30.0, 16, 2.0, 4.0, 2.0, 3.97 },   // start on a group boundary keeps its value
        { 50.0, 24, 1.0, 2.0, 0.0, 2.54 },
        { 24.0, 16, 1.3, 2.7, 1.3, 2.7 },    // below 25 frames per second nothing moves
        { 0.0, 16, 1.3, 2.7, 1.3, 2.7 },
    };
    for (const auto& c : cases)
    {
        // The function changes both values in place, so it works on copies of the constant case.
        double start = c.start, end = c.end;
        MovaraComponent::snapRangeToFrameGroups (c.rate, c.bits, start, end);
        EXPECT_DOUBLE_EQ (start, c.snappedStart) << c.rate << " " << c.start;
        EXPECT_DOUBLE_EQ (end, c.snappedEnd) << c.rate << " " << c.end;
    }
}

// The number counts only as ~(n) at the very end of the name, so a trailing space spoils it. -1
// stands for no number, also when the digits overflow an int.
TEST (MovieExportRules, ParsesCopyNumbers)
{
    const std::pair<const char*, int> cases[] = {
        { "clip~(12)", 12 }, { "clip~()", -1 }, { "clip(3)", -1 }, { "clip", -1 }, { "clip~(1)", 1 },
        { "clip~(x)", -1 }, { "~(7)", 7 }, { "clip~(3) ", -1 }, { "clip~(99999999999)", -1 },
    };
    for (const auto& [name, number] : cases)
        EXPECT_EQ (parseCopyNumber (name), number) << name;
}

// The movie's extension alone decides the case, whatever case the given one has. Mixed case gives
// upper case, and no extension gives lower case.
TEST (MovieExportRules, MatchesTheMoviesExtensionCase)
{
    EXPECT_EQ (matchExtensionCase ("/r/DCIM/100_JEXA/CLIP0001.MOV", ".mp3"), ".MP3");
    EXPECT_EQ (matchExtensionCase ("/r/clip.mov", ".MP3"), ".mp3");
    EXPECT_EQ (matchExtensionCase ("/r/clip", ".Mp3"), ".mp3");
    EXPECT_EQ (matchExtensionCase ("/r/Clip.Mov", ".mp3"), ".MP3");
}

TEST (MovieExportRules, MakesUniqueNames)
{
    const File folder = FerrovelTest::TestEnvironment::get().makeScratchFolder ("unique-names");
    for (auto* name : { "clip.mp3", "clip~(1).mp3", "take~(4).mp3", "Other.MP3" })
        ASSERT_TRUE (folder.getChildFile (name).create());
    ASSERT_TRUE (folder.getChildFile ("dir.mp3").createDirectory());

    // Counting goes on from a number already in the name: take~(4) becomes take~(5), while clip
    // skips the taken ~(1) and gets ~(2).
    const struct { const char* given; const char* unique; } cases[] = {
        { "clip.mp3", "clip~(2).mp3" },
        { "take~(4).mp3", "take~(5).mp3" },
        { "free.mp3", "free.mp3" },
        { "other.mp3", "other.mp3" },   // names are compared exactly
        { "dir.mp3", "dir.mp3" },       // folders do not count
    };
    for (const auto& c : cases)
    {
        String result;
        MovaraComponent::makeUniqueName (folder.getChildFile (c.given).getFullPathName(), result, ".mp3");
        EXPECT_EQ (result, folder.getChildFile (c.unique).getFullPathName()) << c.given;
    }
}
