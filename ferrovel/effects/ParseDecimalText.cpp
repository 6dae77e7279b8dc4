#include "effects/ParseDecimalText.h"

#include <cmath>

float parseDecimalText (juce::String text)
{
    // The toolkit reads only "." as the decimal point, so the second reading turns "," into ".";
    // the reading that kept more of the number wins.
    const float x = text.getFloatValue();
    const float y = text.replaceCharacter (',', '.').getFloatValue();
    return std::fabs (x) > std::fabs (y) ? x : y;
}
