/*
 * Adds heap copies of a folder's entries to an owning array and sorts it by swapping pointers, so
 * no File is copied while sorting.
 */
#include "shell/util/FileSorting.h"
#include "shell/util/NameQuicksort.h"

void quicksortFilesByName (File** items, int lastIndex)
{
    quicksortByName (items, lastIndex, [] (const File* a, const File* b)
                     { return a->getFileName().compareIgnoreCase (b->getFileName()); });
}

void sortFilesByName (OwnedArray<File>& files)
{
    // An empty array passes -1 as the last index, which the sort ignores.
    quicksortFilesByName (files.data(), files.size() - 1);
}

int findChildFilesSorted (const String& wildcard, int whatToLookFor, OwnedArray<File>& results, const File& folder)
{
    const auto found = folder.findChildFiles (whatToLookFor, false, wildcard);

    for (const auto& file : found)
        results.add (new File (file));

    sortFilesByName (results);
    return found.size();
}
