// Colour objects as the drawing code reads them.
#pragma once

#include <Dravia/DRColor.h>

#include "dr-object.h"

namespace dr {

struct ColorBody
{
    DRColorSpaceRef space;
    DRPatternRef pattern;
    size_t count; // components including alpha
    DRFloat components[4];
};

extern const Class color_class;
ColorBody *color_body(DRColorRef color);

} // namespace dr
