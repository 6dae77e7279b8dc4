#pragma once

#include <JuceHeader.h>

/** The application's look: for now the toolkit's own. The typeface names the font of window titles;
    empty means the message file's font. */
class FVLookAndFeel : public LookAndFeel_V2
{
public:
    explicit FVLookAndFeel (const String& titleTypeface);

    const String& getTitleTypeface() const { return titleTypeface; }

private:
    String titleTypeface;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FVLookAndFeel)
};
