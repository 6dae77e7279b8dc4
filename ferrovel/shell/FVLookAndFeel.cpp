#include "shell/FVLookAndFeel.h"

FVLookAndFeel::FVLookAndFeel (const String& typeface)
    : titleTypeface (typeface)
{
}
