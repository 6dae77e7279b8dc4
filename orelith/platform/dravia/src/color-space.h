// Colour spaces and the tone curves behind them.
#pragma once

#include <Dravia/DRColor.h>

#include "dr-object.h"

namespace dr {

// How a space encodes its components; spaces with the same profile are the same space.
enum class Profile { SRGB, DeviceGray, GenericGray, GenericRGB, Pattern };

// A parametric curve as the code fragments give it: y = (a x + b)^g + e above d, c x + f below.
struct Curve
{
    int32_t kind;
    float g, a, b, c, d, e, f;
    float apply(float x) const;
};

struct ColorSpaceBody
{
    int32_t type;
    DRColorSpaceModel model;
    Profile profile;
    size_t components;
    uint32_t descriptor[2];
    DRColorSpaceRef base; // pattern spaces only
};

extern const Class color_space_class;

ColorSpaceBody *space_body(DRColorSpaceRef space);
bool is_color_space(const void *object);
// The curve that turns a component of the profile into linear light, and its inverse.
Curve decoding_curve(Profile profile);
Curve encoding_curve(Profile profile);

} // namespace dr

namespace dr {
// A named space by its descriptor id (kDRColorSpaceID...), null for an unknown id.
DRColorSpaceRef make_named_space(uint32_t id);
} // namespace dr
