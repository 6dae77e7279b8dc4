// Colour conversion between spaces, shared by the transforms and the drawing code.
#pragma once

#include "color-space.h"

namespace dr {

// Converts colour components (without alpha) of `from` into `to`; false for pattern or missing spaces.
bool convert_components(DRColorSpaceRef from, DRColorSpaceRef to, const float *in, float *out);
// True when colours of `from` reach `to` unchanged.
bool same_encoding(DRColorSpaceRef from, DRColorSpaceRef to);

} // namespace dr
