// Patterns as the drawing code reads them.
#pragma once

#include <Dravia/DRPattern.h>

#include "dr-object.h"

namespace dr {

struct PatternBody
{
    DRImageRef image;
    DRRect bounds;
    DRSize step;
    DRAffineTransform matrix;
    bool opaque;
};

PatternBody *pattern_body(DRPatternRef pattern);

} // namespace dr
