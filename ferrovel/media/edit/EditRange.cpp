/*
 * Converts seconds to integer positions, moves markers by a step, decides which buttons are
 * enabled and turns positions into time text. The functions keep no state and work on their
 * arguments alone. formatHms uses the format it is given only once formatIsSafe has accepted it.
 */
#include "media/edit/EditRange.h"

#include <cwchar>
#include <iterator>

namespace EditRange
{
namespace
{
uint32 downToHundredth (uint32 v) { return v / 100 * 100; }

const char* const fallbackTimeFormat = "%d:%02d:%02d";
} // namespace

uint32 secondsToUnits (double seconds)
{
    // Written as a negation so that NaN, for which seconds > 0.0 is false, gives 0 just as
    // negative input does.
    if (! (seconds > 0.0))
        return 0;

    // The limit is applied to the double, because casting a value too large for the integer type
    // is undefined.
    return (uint32) jmin ((double) largestUnits, std::trunc (seconds * unitsPerSecond));
}

int secondsToMilliseconds (double seconds)
{
    if (! (seconds > 0.0))
        return 0;

    return (int) jmin ((double) (largestUnits / 10), std::trunc (seconds * 1000.0));
}

int snapToHundredth (int value)
{
    return value / 100 * 100 + 50;
}

Range stepMarkers (StepButton button, uint32 s, uint32 e, uint32 m)
{
    uint32 s2 = s, e2 = e;

    switch (button)
    {
        case StepButton::setStartL: s2 = s < markerStep ? 0 : s - markerStep; break;
        case StepButton::setStartR: s2 = (uint32) jmin<int64> (int64 (s) + markerStep, m, e); break;
        case StepButton::setEndL:   e2 = jmax (e < markerStep ? 0 : e - markerStep, s2); break;
        case StepButton::setEndR:   e2 = (uint32) jmin<int64> (int64 (e) + markerStep, m); break;
        case StepButton::other:     break;
    }

    // Only a marker that moved is pushed off the other. With start 5000, end 12000 and maximum
    // 20000, setStartR first gives 12000 and then 11000.
    if (s2 != s)
        s2 = e < minimumGap ? 0 : jmin (s2, e - minimumGap);

    if (e2 != e)
        e2 = (uint32) jmin<int64> (jmax<int64> (e2, int64 (s2) + minimumGap), m);

    return { s2, e2 };
}

MarkerButtonsEnabled markerButtonsEnabled (uint32 start, uint32 end, uint32 maximum)
{
    const int64 s = downToHundredth (start), e = downToHundredth (end), m = downToHundredth (maximum);
    // Start 5040 and end 6050 count as 5000 and 6000, so both inward buttons are off although the
    // real gap is 1010.
    return { s > 0, s + minimumGap < e, s < e - minimumGap, e < m };
}

FrameButtonsEnabled frameButtonsEnabled (int value, int maximum)
{
    const int v = value / 100 * 100, n = maximum / 100 * 100;
    return { v > 0, n > v };
}

String barTooltipText (int value)
{
    return String::formatted ("%02d:%02d:%02d", value / 36000000, (value / 600000) % 60, (value / 10000) % 60);
}

bool formatIsSafe (const String& format)
{
    int conversions = 0;

    for (auto p = format.getCharPointer(); ! p.isEmpty();)
    {
        if (p.getAndAdvance() != '%')
            continue;

        if (*p == '%')
        {
            ++p;
            continue;
        }

        while (*p == '0' || *p == '-' || *p == '+' || *p == ' ')
            ++p;

        // Width and precision of at most two digits each keep the text short.
        for (int part = 0; part < 2; ++part)
        {
            if (part == 1)
            {
                if (*p != '.')
                    break;
                ++p;
            }

            for (int digits = 0; CharacterFunctions::isDigit (*p); ++digits, ++p)
                if (digits == 2)
                    return false;
        }

        const auto conversion = p.getAndAdvance();

        // formatHms passes exactly three ints, so a fourth conversion, a '*' width or a length as
        // in %ld would read arguments that are absent or of another type.
        if ((conversion != 'd' && conversion != 'i') || ++conversions > 3)
            return false;
    }

    return true;
}

String formatHms (const String& format, int ms)
{
    const String& safe = formatIsSafe (format) ? format : String (fallbackTimeFormat);

    // The toolkit's String::formatted reads its format byte by byte as Latin-1, which turns the
    // Japanese message file's texts into noise; the wide printf takes every character as it stands.
    wchar_t text[512];
    // The result is negative when the text does not fit, which gives an empty String below.
    const int length = std::swprintf (text, std::size (text), safe.toWideCharPointer(),
                                      ms / 3600000, (ms / 60000) % 60, (ms / 1000) % 60);
    return length >= 0 ? String (text) : String();
}
} // namespace EditRange
