#pragma once

#include <iterator>
#include <utility>

/** Sorts items[0] .. items[lastIndex] ascending by compare (negative, zero or positive, as
    String::compareIgnoreCase answers): a quicksort that finishes small ranges by selection and keeps
    its pending ranges on a small fixed stack. Not stable: equal items end up next to each other in no
    particular order. Null items or lastIndex below 1 leave the array as it is. */
template <typename Item, typename Compare>
void quicksortByName (Item** items, int lastIndex, Compare compare)
{
    struct Range
    {
        int lo, hi;
        int size() const { return hi - lo + 1; }
    };

    // Puts the pivot (the middle element, moved to lo) in its final place and returns the two
    // ranges that are left to sort. Both scans check their bound before reading.
    const auto partition = [&] (Range range) -> std::pair<Range, Range>
    {
        const int lo = range.lo, hi = range.hi;
        std::swap (items[lo + (hi - lo + 1) / 2], items[lo]);
        const Item* pivot = items[lo];
        int i = lo, j = hi + 1;

        for (;;)
        {
            do { ++i; } while (i <= hi && compare (items[i], pivot) <= 0);
            do { --j; } while (j > lo && compare (items[j], pivot) >= 0);

            if (j < i)
                break;

            std::swap (items[i], items[j]);
        }

        std::swap (items[lo], items[j]);
        return { Range { lo, j - 1 }, Range { i, hi } };
    };

    // Sorts a small range by moving its greatest element (the first one on ties) to the end.
    const auto selectionSort = [&] (Range range)
    {
        for (int hi = range.hi; hi > range.lo; --hi)
        {
            int greatest = range.lo;

            for (int k = range.lo + 1; k <= hi; ++k)
                if (compare (items[k], items[greatest]) > 0)
                    greatest = k;

            std::swap (items[greatest], items[hi]);
        }
    };

    if (items == nullptr || lastIndex < 1)
        return;

    // Continuing with the smaller range keeps at most log2 (n) ranges pending: 30 is plenty.
    Range pending[30];
    int numPending = 0;
    Range range { 0, lastIndex };

    for (;;)
    {
        if (range.size() > 8)
        {
            const auto [left, right] = partition (range);
            const bool leftIsLarger = (left.hi - left.lo) >= (right.hi - right.lo);
            const auto larger  = leftIsLarger ? left : right;
            const auto smaller = leftIsLarger ? right : left;

            if (larger.size() >= 2)
                pending[numPending++] = larger;

            if (smaller.size() >= 2)
            {
                range = smaller;
                continue;
            }
        }
        else
        {
            selectionSort (range);
        }

        if (numPending == 0)
            break;

        range = pending[--numPending];
    }
}
