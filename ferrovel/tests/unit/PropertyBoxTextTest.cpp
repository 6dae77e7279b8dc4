/*
 * Checks the text helpers behind the property dialogs: breaking a path into lines that fit a
 * width, writing a size or a duration, counting what a folder holds, and telling sound files by
 * their extension. The text functions run through tables of inputs with their expected results.
 * The folder count runs on a real scratch folder that writePropertyBytes fills.
 */
#include "media/folders/FolderPropertyDialog.h"
#include "media/thumbnails/PropertyDialog.h"
#include "shell/util/PathLines.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace
{
/** A font in which every character is as wide as the reference character, so that widths are
    known: the line width is the count of characters times charWidth. */
struct MonospaceLines
{
    Font font { Font::getDefaultMonospacedFontName(), 14.0f, Font::plain };
    // Measured with font, so it has to stay declared after it: members are initialised in the
    // order of their declaration.
    float charWidth = font.getStringWidthFloat ("x");

    String lines (const String& text, float characters, bool measureLast) const
    {
        // The extra half character keeps small rounding errors in measured widths from deciding a
        // cut. For 3 characters the limit is 3.5 widths, so three fit and a fourth does not; for
        // 0.2 it is 0.7, less than one character.
        return breakPathIntoLines (text, font, characters * charWidth + charWidth / 2, measureLast);
    }
};

// Creates missing parent folders first, so a test can name a nested file straight away. A failed
// ASSERT leaves only this helper: the calling test goes on, with the failure recorded.
void writePropertyBytes (const File& file, size_t count)
{
    ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
    const std::string bytes (count, 'x');
    ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
}
} // namespace

TEST (PathLines, CutsBeforeTheCharacterThatMakesTheLineTooWide)
{
    const MonospaceLines m;
    const struct { const char* text; float chars; bool measureLast; const char* lines; } cases[] = {
        { "/media/a", 20, true, "/media/a" },
        { "/abcdefgh", 3, true, "/ab\ncde\nfgh" },
        { "/abcdefghi", 3, true, "/ab\ncde\nfgh\ni" },
        // Without measuring the last character, it stays on the last line.
        { "/abcdefghi", 3, false, "/ab\ncde\nfghi" },
        { "", 3, true, "" },
        { "/", 3, false, "/" },
        // Narrower than one character: one character a line, never an endless cut.
        { "/abc", 0.2f, true, "/\na\nb\nc" },
        { "/abc", 0.2f, false, "/\na\nbc" },
    };

    for (auto& c : cases)
        EXPECT_EQ (String (c.lines), m.lines (c.text, c.chars, c.measureLast)) << c.text << " " << c.chars;
}

TEST (PathLines, NoLineIsWiderThanTheLimitInAProportionalFont)
{
    const Font font (14.0f);
    const String path = "/home/someone/Ferrovel/Media/A folder with a rather long name/and another one below it/WWWWiiii";
    for (float limit : { 60.0f, 120.0f, 250.0f })
    {
        const auto lines = StringArray::fromLines (breakPathIntoLines (path, font, limit, true));
        EXPECT_GT (lines.size(), 1) << limit;
        // The breaker may only insert line ends: joined again, the lines give back the path with
        // nothing dropped, not even a blank at a cut.
        EXPECT_EQ (path, lines.joinIntoString ("")) << limit;
        for (auto& line : lines)
            EXPECT_LE (font.getStringWidthFloat (line), limit) << line;
    }
}

TEST (FolderPropertyDialog, SizeTextsByTheirRange)
{
    const String b = "B";
    // Units are powers of 1000 and the leading figure is cut, not rounded: 999,999 is 999KB and
    // 1,234,567 is 1MB. MB is the largest unit, so 5,000,000,000,000 stays 5,000,000MB. From 1000
    // on, the exact count follows in brackets.
    const struct { int64 size; const char* text; } cases[] = {
        { 0, "0B" },
        { 999, "999B" },
        { 1000, "1KB (1,000B)" },
        { 999999, "999KB (999,999B)" },
        { 1000000, "1MB (1,000,000B)" },
        { 1234567, "1MB (1,234,567B)" },
        { 1234567890, "1,234MB (1,234,567,890B)" },
        { 5000000000000LL, "5,000,000MB (5,000,000,000,000B)" },
    };
    for (auto& c : cases)
        EXPECT_EQ (String (c.text), FolderPropertyDialog::makeSizeText (c.size, b)) << c.size;

    // The unit text is appended as given; the blank before "bytes" comes from the caller.
    EXPECT_EQ (String ("999 bytes"), FolderPropertyDialog::makeSizeText (999, " bytes"));
}

TEST (FolderPropertyDialog, CountsFilesAndFoldersAtAnyDepthHiddenOnesIncluded)
{
    const auto folder = FerrovelTest::TestEnvironment::get().makeScratchFolder ("FolderCounts");
    writePropertyBytes (folder.getChildFile ("a.mov"), 10);
    writePropertyBytes (folder.getChildFile (".hidden"), 1);
    writePropertyBytes (folder.getChildFile ("sub/b.wav"), 1);
    writePropertyBytes (folder.getChildFile ("sub/.deeper/c"), 1);
    ASSERT_TRUE (folder.getChildFile ("sub/empty").createDirectory().wasOk());
    // A link back up would loop for ever if followed without end.
    ASSERT_EQ (0, ::symlink (folder.getFullPathName().toRawUTF8(), folder.getChildFile ("sub/up").getFullPathName().toRawUTF8()));

    const auto counts = FolderPropertyDialog::countContents (folder);
    // The four are a.mov, .hidden, sub/b.wav and sub/.deeper/c.
    EXPECT_EQ (4, counts.files);
    EXPECT_GE (counts.folders, 3);   // sub, .deeper, empty, and the link at most once
    EXPECT_LE (counts.folders, 4);

    // A folder that does not exist counts as empty.
    const auto none = FolderPropertyDialog::countContents (folder.getChildFile ("missing"));
    EXPECT_EQ (0, none.files);
    EXPECT_EQ (0, none.folders);
}

TEST (PropertyDialog, DurationTexts)
{
    // Fractions of a second are dropped, so 59.99 does not become a minute. 3725.9 is 3600 + 2 *
    // 60 + 5.9, hence 01:02:05. Hours are not wrapped at 24 or held to two digits: 360000 / 3600
    // gives 100.
    const struct { double seconds; const char* text; } cases[] = {
        { 0.0, "00:00:00" },
        { 0.4, "00:00:00" },
        { 59.99, "00:00:59" },
        { 3725.9, "01:02:05" },
        { 360000.0, "100:00:00" },
    };
    for (auto& c : cases)
        EXPECT_EQ (String (c.text), PropertyDialog::formatDuration (c.seconds)) << c.seconds;
}

TEST (PropertyDialog, SoundFilesByExtensionInAnyCase)
{
    // Only the last extension decides, so a.wav.mov is no sound file, and a bare "wav" has no
    // extension at all.
    for (auto [name, sound] : { std::pair { "a.wav", true }, std::pair { "a.MP3", true }, std::pair { "a.M4a", true },
                                std::pair { "a.mov", false }, std::pair { "wav", false }, std::pair { "a.wav.mov", false } })
        EXPECT_EQ (sound, PropertyDialog::isSoundFile (File ("/x").getChildFile (name))) << name;
}
