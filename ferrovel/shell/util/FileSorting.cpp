#include "shell/util/FileSorting.h"

namespace
{
int compareNames (const File* a, const File* b)
{
    return a->getFileName().compareIgnoreCase (b->getFileName());
}

struct SortRange
{
    int lo, hi;
    int size() const { return hi - lo + 1; }
};

/** Puts the pivot (the middle element, moved to lo) in its final place and returns the two ranges
    that are left to sort. Both scans check their bound before reading. */
std::pair<SortRange, SortRange> partition (File** items, SortRange range)
{
    const int lo = range.lo, hi = range.hi;
    std::swap (items[lo + (hi - lo + 1) / 2], items[lo]);
    const File* pivot = items[lo];

    int i = lo, j = hi + 1;

    for (;;)
    {
        do { ++i; } while (i <= hi && compareNames (items[i], pivot) <= 0);
        do { --j; } while (j > lo && compareNames (items[j], pivot) >= 0);

        if (j < i)
            break;

        std::swap (items[i], items[j]);
    }

    std::swap (items[lo], items[j]);
    return { SortRange { lo, j - 1 }, SortRange { i, hi } };
}

/** Sorts a small range by moving its greatest element (the first one on ties) to the end. */
void selectionSort (File** items, SortRange range)
{
    for (int hi = range.hi; hi > range.lo; --hi)
    {
        int greatest = range.lo;

        for (int k = range.lo + 1; k <= hi; ++k)
            if (compareNames (items[k], items[greatest]) > 0)
                greatest = k;

        std::swap (items[greatest], items[hi]);
    }
}
} // namespace

void quicksortFilesByName (File** items, int lastIndex)
{
    if (items == nullptr || lastIndex < 1)
        return;

    // Continuing with the smaller range keeps at most log2 (n) ranges pending: 30 is plenty.
    SortRange pending[30];
    int numPending = 0;
    SortRange range { 0, lastIndex };

    for (;;)
    {
        if (range.size() > 8)
        {
            const auto [left, right] = partition (items, range);
            const bool leftIsLarger = (left.hi - left.lo) >= (right.hi - right.lo);
            const auto larger  = leftIsLarger ? left : right;
            const auto smaller = leftIsLarger ? right : left;

            if (larger.size() >= 2)
            {
                jassert (numPending < (int) std::size (pending));
                pending[numPending++] = larger;
            }

            if (smaller.size() >= 2)
            {
                range = smaller;
                continue;
            }
        }
        else
        {
            selectionSort (items, range);
        }

        if (numPending == 0)
            break;

        range = pending[--numPending];
    }
}

void sortFilesByName (OwnedArray<File>& files)
{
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
