/*
 * Packs the five fields into one text and takes them apart again, so toText and parse must keep
 * the same field order. Parsing works on a separate object that is assigned only after all checks
 * have passed.
 */
#include "progress/ProgressArguments.h"

namespace
{
// A whole decimal number with an optional minus sign, nothing else.
bool parseProgressArgumentNumber (const String& text, int& value)
{
    const auto digits = text.startsWithChar ('-') ? text.substring (1) : text;
    // Nine digits at most keep the value inside an int; ten could overflow.
    if (digits.isEmpty() || digits.length() > 9 || ! digits.containsOnly ("0123456789"))
        return false;
    value = text.getIntValue();
    return true;
}
} // namespace

ProgressArguments ProgressArguments::centredOver (int pace, Rectangle<int> mainWindow, const String& messageKey,
                                                  const String& typeface)
{
    ProgressArguments arguments;
    arguments.pace = pace;
    // A main window at x 100 and 1000 wide gives 100 + 650 / 2 = 425; one only 250 wide gives 100
    // - 50 = 50.
    arguments.x = mainWindow.getX() + (mainWindow.getWidth() - windowWidth) / 2;
    arguments.y = mainWindow.getY() + (mainWindow.getHeight() - windowHeight) / 2;
    arguments.messageKey = messageKey;
    arguments.typeface = typeface;
    return arguments;
}

String ProgressArguments::toText() const
{
    return String (pace) + "_" + String (x) + "_" + String (y) + "_" + messageKey + "_" + typeface;
}

bool ProgressArguments::parse (const String& text)
{
    StringArray fields;
    auto rest = text;
    // Cutting four times leaves the remainder whole: "2_10_20_key_My_Font" yields the typeface
    // "My_Font". A "_" in the message key would push its tail into the typeface.
    for (int i = 0; i < 4; ++i)
    {
        const auto separator = rest.indexOfChar ('_');
        if (separator < 0)
            return false;
        fields.add (rest.substring (0, separator));
        rest = rest.substring (separator + 1);
    }
    fields.add (rest);

    ProgressArguments parsed;
    if (! parseProgressArgumentNumber (fields[0], parsed.pace) || ! parseProgressArgumentNumber (fields[1], parsed.x)
        || ! parseProgressArgumentNumber (fields[2], parsed.y))
        return false;

    parsed.messageKey = fields[3];
    parsed.typeface = fields[4];
    *this = parsed;
    return true;
}
