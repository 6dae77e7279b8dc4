/*
 * Tests the sorting of file lists by name without regard to case, and the folder listing built on
 * it. Most tests make File objects from bare names, sort them, and compare the names read back
 * with a std::sort reference or with fixed positions. Random names come from generators with fixed
 * seeds, so a failure repeats on the next run. Only the listing test needs real files, which it
 * puts in a scratch folder.
 */
#include "shell/util/FileSorting.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
// The files need not exist, since only their paths are used. The returned array owns them.
OwnedArray<File> filesNamed (const StringArray& names)
{
    OwnedArray<File> files;
    for (const auto& name : names)
        files.add (new File ("/media/" + name));
    return files;
}

StringArray namesOf (const OwnedArray<File>& files)
{
    StringArray names;
    for (auto* file : files)
        names.add (file->getFileName());
    return names;
}

// Names that differ only in case may come out in either order here, so an exact comparison suits
// only lists without such pairs.
StringArray sortedIgnoringCase (StringArray names)
{
    std::sort (names.begin(), names.end(), [] (const String& a, const String& b) { return a.compareIgnoreCase (b) < 0; });
    return names;
}

String randomName (std::mt19937& random, int alphabet)
{
    String name;
    // Gives one to six letters: a remainder of 0 makes a name like "k.mov".
    const int length = 1 + (int) (random() % 6);
    for (int k = 0; k < length; ++k)
        name << String::charToString ((juce_wchar) ('a' + (int) (random() % (unsigned) alphabet)));
    return name + ".mov";
}
} // namespace

TEST (FileSorting, SortsByNameIgnoringCaseForEverySize)
{
    std::mt19937 random (12345);

    for (int size = 0; size <= 70; ++size)
    {
        // Distinct names so that the order is fully determined; folders in the path do not count.
        StringArray names;
        // The names are all lower case at this point, so being distinct here also means being
        // distinct when case is ignored.
        while (names.size() < size)
            names.addIfNotAlreadyThere (randomName (random, 26));
        // Every third name goes to upper case, extension included, so a case-sensitive sort would
        // give a different order.
        for (int k = 0; k < names.size(); k += 3)
            names.set (k, names[k].toUpperCase());

        auto files = filesNamed (names);
        sortFilesByName (files);

        EXPECT_EQ (sortedIgnoringCase (names), namesOf (files)) << "size " << size;
    }
}

TEST (FileSorting, ManyEqualNamesAreSortedWithoutReadingPastTheRange)
{
    // Few letters: long runs of equal names exercise the scans that skip the pivot's equals.
    std::mt19937 random (99);

    for (int size : { 9, 10, 17, 64, 500 })
    {
        StringArray names;
        // Only "a.mov" and "b.mov" occur. Equal names are identical strings, so the exact
        // comparison below holds whichever of them comes first.
        for (int k = 0; k < size; ++k)
            names.add (String::charToString ((juce_wchar) ('a' + (int) (random() % 2))) + ".mov");

        auto files = filesNamed (names);
        // The second argument is the index of the last item, not the count: 8 for nine files.
        quicksortFilesByName (files.data(), files.size() - 1);

        EXPECT_EQ (sortedIgnoringCase (names), namesOf (files)) << "size " << size;
    }
}

TEST (FileSorting, NamesDifferingOnlyInCaseStayTogether)
{
    StringArray names;
    for (int k = 0; k < 12; ++k)
        names.add (k % 2 == 0 ? "Clip.mov" : "clip.MOV");
    names.add ("b.mov");
    names.add ("d.mov");

    auto files = filesNamed (names);
    sortFilesByName (files);
    const auto sorted = namesOf (files);

    EXPECT_EQ (String ("b.mov"), sorted[0]);
    EXPECT_EQ (String ("d.mov"), sorted[13]);
    // The twelve spellings of clip fill places 1 to 12, between b and d. Their order among
    // themselves is left open.
    for (int k = 1; k <= 12; ++k)
        EXPECT_TRUE (sorted[k].equalsIgnoreCase ("clip.mov")) << sorted[k];
}

TEST (FileSorting, NothingHappensForFewerThanTwoItems)
{
    // A last index of -1 stands for an empty range, so the null pointer must not be read; 0 below
    // stands for a single item.
    quicksortFilesByName (nullptr, -1);

    auto one = filesNamed ({ "only.mov" });
    quicksortFilesByName (one.data(), 0);
    EXPECT_EQ (String ("only.mov"), one[0]->getFileName());
}

TEST (FileSorting, FindsFilesOrFoldersOfOneFolderAndSortsTheWholeList)
{
    const auto folder = FerrovelTest::TestEnvironment::get().makeScratchFolder ("sorting");
    for (auto* name : { "b.mov", "A.mov", "c.wav", ".hidden.mov" })
        ASSERT_TRUE (folder.getChildFile (name).replaceWithText ("x"));
    // Creating the file also creates Sub, which serves twice: deep.mov must not be found, as the
    // search stays in one folder, and Sub is the one result when folders are asked for.
    ASSERT_TRUE (folder.getChildFile ("Sub").getChildFile ("deep.mov").create().wasOk());

    OwnedArray<File> results;
    results.add (new File ("/elsewhere/B0.mov")); // there before the listing: sorted in too

    // The return value counts the files found, not the list, which holds four with the earlier
    // entry. The hidden file counts and c.wav does not match.
    EXPECT_EQ (3, findChildFilesSorted ("*.mov", File::findFiles, results, folder));
    // "b.mov" precedes "B0.mov" because, with case ignored, the second characters decide and '.'
    // sorts before '0'.
    EXPECT_EQ (StringArray ({ ".hidden.mov", "A.mov", "b.mov", "B0.mov" }), namesOf (results));

    OwnedArray<File> folders;
    EXPECT_EQ (1, findChildFilesSorted ("*", File::findDirectories, folders, folder));
    EXPECT_EQ (StringArray ({ "Sub" }), namesOf (folders));

    OwnedArray<File> none;
    EXPECT_EQ (0, findChildFilesSorted ("*", File::findFiles, none, folder.getChildFile ("missing")));
}
