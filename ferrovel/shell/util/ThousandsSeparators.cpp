/*
 * Takes the short leading group first, then whole groups of three from left to right.
 */
#include "shell/util/ThousandsSeparators.h"

String formatWithThousandsSeparators (int64 value)
{
    // Negating after the cast to unsigned avoids overflow for the lowest int64.
    const auto digits = String ((uint64) (value < 0 ? -(uint64) value : (uint64) value));
    const int length = digits.length();
    int groupLength = length % 3 == 0 ? 3 : length % 3;

    String result (value < 0 ? "-" : "");

    for (int start = 0; start < length; start += groupLength, groupLength = 3)
    {
        if (start > 0)
            result << ",";

        result << digits.substring (start, start + groupLength);
    }

    return result;
}
