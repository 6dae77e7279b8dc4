// Colour spaces. Device RGB, display RGB and sRGB share the sRGB encoding and compare equal; device gray
// uses the same tone curve; generic gray and generic RGB are plain gamma spaces (2.2 and 1.8) on the sRGB
// primaries, so converting between any two spaces is a per-channel curve plus, between gray and RGB, a
// luminance or replication matrix.
#include "color-space.h"

#include <cmath>
#include <mutex>

namespace dr {

namespace {

// Creates colour space objects and supplies the tone curves for converting between them. Every
// creator goes through make_space, and color_space_class ties the finalizer, equality and hash to
// the shared object code. Equality looks at the profile, and for patterns also at the base, so
// named sRGB, display RGB and device RGB compare equal although their types or ids differ.
// decoding_curve and encoding_curve choose parameters by profile, and Curve::apply evaluates them.
bool space_equal(const void *a, const void *b)
{
    const ColorSpaceBody *x = body<ColorSpaceBody>(a), *y = body<ColorSpaceBody>(b);
    if (x->profile != y->profile)
        return false;
    if (x->profile != Profile::Pattern)
        return true;
    // A pattern space without a base equals only another one without a base.
    if (x->base == nullptr || y->base == nullptr)
        return x->base == y->base;
    return space_equal(x->base, y->base);
}

// Equal spaces must hash alike, so only the profile goes in. Patterns with different bases share a
// hash and are told apart by space_equal.
uint64_t space_hash(const void *object)
{
    return uint64_t(body<ColorSpaceBody>(object)->profile) + 1;
}

void space_finalize(const void *object)
{
    // The base is released before destroy, because the pointer to it lives in the body.
    DRColorSpaceRelease(body<ColorSpaceBody>(object)->base);
    destroy<ColorSpaceBody>(object);
}

// Gives null if the object can't be created. The base starts out null, and
// DRColorSpaceCreatePattern fills it in afterwards.
DRColorSpaceRef make_space(int32_t type, DRColorSpaceModel model, Profile profile, size_t components, uint32_t id)
{
    auto space = create<DRColorSpaceRef, ColorSpaceBody>(color_space_class);
    if (space != nullptr) {
        ColorSpaceBody *b = space_body(space);
        b->type = type;
        b->model = model;
        b->profile = profile;
        b->components = components;
        b->descriptor[0] = id;
        b->descriptor[1] = 0;
        b->base = nullptr;
    }
    return space;
}

} // namespace

const Class color_space_class = {"DRColorSpace", space_finalize, space_equal, space_hash};

ColorSpaceBody *space_body(DRColorSpaceRef space)
{
    return body<ColorSpaceBody>(space);
}

bool is_color_space(const void *object)
{
    return is_kind(object, color_space_class);
}

float Curve::apply(float x) const
{
    // The sign is set aside and put back, so the curve is mirrored for negative input and pow
    // never sees a negative x.
    const float s = x < 0 ? -1.0f : 1.0f, v = std::fabs(x);
    // Power segment from d upwards, straight line below it. With the sRGB decoding curve, 0.5
    // gives (0.555 / 1.055)^2.4, about 0.214, while 0.02 lies below 0.04045 and gives 0.02 /
    // 12.92, about 0.00155.
    if (v >= d)
        return s * (std::pow(a * v + b, g) + e);
    return s * (c * v + f);
}

// Parameters that take an encoded channel value to linear light.
Curve decoding_curve(Profile profile)
{
    switch (profile) {
    case Profile::SRGB:
    case Profile::DeviceGray:
        return Curve{3, 2.4f, float(1 / 1.055), float(0.055 / 1.055), float(1 / 12.92), 0.04045f, 0, 0};
    case Profile::GenericGray:
        // With d at 0 the power segment covers the whole range and the line is never used.
        return Curve{0, 2.2f, 1, 0, 0, 0, 0, 0};
    case Profile::GenericRGB:
        return Curve{0, 1.8f, 1, 0, 0, 0, 0, 0};
    case Profile::Pattern:
        break;
    }
    // Exponent 1 and scale 1 make this the identity, which is what pattern spaces get.
    return Curve{0, 1, 1, 0, 0, 0, 0, 0};
}

// The inverse of decoding_curve for the same profile; the two must be changed together.
Curve encoding_curve(Profile profile)
{
    switch (profile) {
    case Profile::SRGB:
    case Profile::DeviceGray:
        // The 1.055 factor is raised to 2.4 because it sits inside the power: (1.055^2.4 *
        // x)^(1/2.4) equals 1.055 * x^(1/2.4). An input of 1 thus gives 1.055 - 0.055 = 1.
        return Curve{4, float(1 / 2.4), float(std::pow(1.055, 2.4)), 0, 12.92f, 0.0031308f, -0.055f, 0};
    case Profile::GenericGray:
        return Curve{0, float(1 / 2.2), 1, 0, 0, 0, 0, 0};
    case Profile::GenericRGB:
        return Curve{0, float(1 / 1.8), 1, 0, 0, 0, 0, 0};
    case Profile::Pattern:
        break;
    }
    return Curve{0, 1, 1, 0, 0, 0, 0, 0};
}

} // namespace dr

using namespace dr;

extern "C" {

DR_EXPORT DRTypeID DRColorSpaceGetTypeID(void)
{
    return type_id(color_space_class);
}

DR_EXPORT DRColorSpaceRef DRColorSpaceCreateDisplayRGB(void)
{
    // Made once and kept for the life of the process; each caller gets its own reference.
    static DRColorSpaceRef display =
        make_space(kDRColorSpaceTypeNamed, kDRColorSpaceModelRGB, Profile::SRGB, 3, kDRColorSpaceIDDisplayRGB);
    // The static keeps the reference it was created with, so balanced releases by callers never
    // destroy the shared object.
    return DRColorSpaceRetain(display);
}

DR_EXPORT DRColorSpaceRef DRColorSpaceCreateDeviceRGB(void)
{
    return make_space(kDRColorSpaceTypeDeviceRGB, kDRColorSpaceModelRGB, Profile::SRGB, 3, 0);
}

DR_EXPORT DRColorSpaceRef DRColorSpaceCreateDeviceGray(void)
{
    return make_space(kDRColorSpaceTypeDeviceGray, kDRColorSpaceModelMonochrome, Profile::DeviceGray, 1, 0);
}

DR_EXPORT DRColorSpaceRef DRColorSpaceCreatePattern(DRColorSpaceRef base)
{
    // Refusing a pattern as base keeps the nesting one level deep, which also bounds the recursion
    // in space_equal. A null base is accepted.
    if (base != nullptr && space_body(base)->profile == Profile::Pattern)
        return nullptr;
    DRColorSpaceRef space = make_space(kDRColorSpaceTypePattern, kDRColorSpaceModelPattern, Profile::Pattern, 0, 0);
    // This reference is given back in space_finalize.
    if (space != nullptr)
        space_body(space)->base = DRColorSpaceRetain(base);
    return space;
}

DR_EXPORT DRColorSpaceRef DRColorSpaceRetain(DRColorSpaceRef space)
{
    return static_cast<DRColorSpaceRef>(const_cast<void *>(retain(space)));
}

DR_EXPORT void DRColorSpaceRelease(DRColorSpaceRef space)
{
    release(space);
}

DR_EXPORT bool DRColorSpaceEqualToColorSpace(DRColorSpaceRef s1, DRColorSpaceRef s2)
{
    // Two nulls count as equal; a null and a space do not.
    if (s1 == s2)
        return true;
    if (s1 == nullptr || s2 == nullptr)
        return false;
    return color_space_class.equal(s1, s2);
}

DR_EXPORT DRColorSpaceModel DRColorSpaceGetModel(DRColorSpaceRef space)
{
    return space == nullptr ? kDRColorSpaceModelUnknown : space_body(space)->model;
}

DR_EXPORT int32_t DRColorSpaceGetType(DRColorSpaceRef space)
{
    return space == nullptr ? -1 : space_body(space)->type;
}

DR_EXPORT const void *DRColorSpaceGetDescriptor(DRColorSpaceRef space)
{
    // Only named spaces expose their id. The pointer leads into the space's own body, so it is
    // valid only while the space is alive.
    if (space == nullptr || space_body(space)->type != kDRColorSpaceTypeNamed)
        return nullptr;
    return space_body(space)->descriptor;
}

DR_EXPORT size_t DRColorSpaceGetNumberOfComponents(DRColorSpaceRef space)
{
    return space == nullptr ? 0 : space_body(space)->components;
}

DR_EXPORT DRColorSpaceRef DRColorSpaceGetBaseColorSpace(DRColorSpaceRef space)
{
    // The base is returned without an added reference; a caller that outlives the pattern space
    // must retain it.
    return space == nullptr ? nullptr : space_body(space)->base;
}

}

namespace dr {

// Used by DRColorSpaceCreateWithName.
DRColorSpaceRef make_named_space(uint32_t id)
{
    // Each known id makes a new object that the caller owns, with the id kept as its descriptor.
    switch (id) {
    case kDRColorSpaceIDGenericGray:
        return make_space(kDRColorSpaceTypeNamed, kDRColorSpaceModelMonochrome, Profile::GenericGray, 1, id);
    case kDRColorSpaceIDGenericRGB:
        return make_space(kDRColorSpaceTypeNamed, kDRColorSpaceModelRGB, Profile::GenericRGB, 3, id);
    case kDRColorSpaceIDSRGB:
        return make_space(kDRColorSpaceTypeNamed, kDRColorSpaceModelRGB, Profile::SRGB, 3, id);
    default:
        return nullptr;
    }
}

} // namespace dr
