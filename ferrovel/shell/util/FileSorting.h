#pragma once

// shell/util: small helpers with no state of their own: sorting files by name (here), folder
// sizes (FolderSize), dates (DateTimeText), number text (ThousandsSeparators) and splitting text
// (SplitAtCharacter).

#include <JuceHeader.h>

/** Lists the files or folders of folder (not its sub-folders) that match wildcard into results
    (whatToLookFor as in juce::File: 1 folders, 2 files), then sorts all of results by name.
    Returns the number of entries this call found. */
int findChildFilesSorted (const String& wildcard, int whatToLookFor, OwnedArray<File>& results, const File& folder);

/** Sorts files by file name ignoring case, ascending. Names that differ only in case end up next
    to each other in no particular order. */
void sortFilesByName (OwnedArray<File>& files);

/** Sorts items[0] .. items[lastIndex] by file name ignoring case: a quicksort that finishes small
    ranges by selection and keeps its pending ranges on a small fixed stack. */
void quicksortFilesByName (File** items, int lastIndex);
