// Colours: components of a space plus alpha, or a pattern with the components of its base space.
#include "color.h"

#include "color-space.h"

#include <cstring>

namespace dr {

namespace {

// Patterns are compared by identity and components byte by byte, so 0.0 and -0.0 count as
// different.
bool color_equal(const void *a, const void *b)
{
    const ColorBody *x = body<ColorBody>(a), *y = body<ColorBody>(b);
    if (x->count != y->count || x->pattern != y->pattern || !DRColorSpaceEqualToColorSpace(x->space, y->space))
        return false;
    return std::memcmp(x->components, y->components, x->count * sizeof(DRFloat)) == 0;
}

// Space and pattern are left out, so colours differing only there collide and color_equal tells
// them apart. Components {1, 1} hash as 2, then 2 * 31 + 255 = 317, then 317 * 31 + 255 = 10082.
uint64_t color_hash(const void *object)
{
    const ColorBody *c = body<ColorBody>(object);
    uint64_t h = c->count;
    for (size_t i = 0; i < c->count; ++i)
        h = h * 31 + uint64_t(c->components[i] * 255.0f);
    return h;
}

// Drops the two references make_color took; the pattern is null for plain colours, which release
// accepts.
void color_finalize(const void *object)
{
    ColorBody *c = body<ColorBody>(object);
    DRColorSpaceRelease(c->space);
    release(c->pattern);
    destroy<ColorBody>(object);
}

// `count` includes alpha and must not exceed 4, the size of the body's array. The colour takes its
// own references, so callers keep theirs.
DRColorRef make_color(DRColorSpaceRef space, DRPatternRef pattern, const DRFloat *components, size_t count)
{
    auto color = create<DRColorRef, ColorBody>(color_class);
    if (color == nullptr)
        return nullptr;
    ColorBody *c = body<ColorBody>(color);
    c->space = DRColorSpaceRetain(space);
    c->pattern = static_cast<DRPatternRef>(const_cast<void *>(retain(pattern)));
    c->count = count;
    std::memcpy(c->components, components, count * sizeof(DRFloat));
    return color;
}

} // namespace

const Class color_class = {"DRColor", color_finalize, color_equal, color_hash};

ColorBody *color_body(DRColorRef color)
{
    return body<ColorBody>(color);
}

} // namespace dr

using namespace dr;

extern "C" {

DR_EXPORT DRTypeID DRColorGetTypeID(void)
{
    return type_id(color_class);
}

// Reads one value more than the space has components, alpha last: 4 for an RGB space, 2 for a gray
// one.
DR_EXPORT DRColorRef DRColorCreate(DRColorSpaceRef space, const DRFloat *components)
{
    if (space == nullptr || components == nullptr || space_body(space)->profile == Profile::Pattern)
        return nullptr;
    return make_color(space, nullptr, components, space_body(space)->components + 1);
}

// The components belong to the pattern space's base, again followed by alpha; an RGB base means 4
// values.
DR_EXPORT DRColorRef DRColorCreateWithPattern(DRColorSpaceRef space, DRPatternRef pattern, const DRFloat *components)
{
    if (space == nullptr || pattern == nullptr || components == nullptr ||
        space_body(space)->profile != Profile::Pattern)
        return nullptr;
    return make_color(space, pattern, components, DRColorSpaceGetNumberOfComponents(space_body(space)->base) + 1);
}

DR_EXPORT DRColorRef DRColorCreateGenericRGB(DRFloat red, DRFloat green, DRFloat blue, DRFloat alpha)
{
    DRColorSpaceRef space = make_named_space(kDRColorSpaceIDGenericRGB);
    const DRFloat components[4] = {red, green, blue, alpha};
    DRColorRef color = space == nullptr ? nullptr : make_color(space, nullptr, components, 4);
    // make_color holds its own reference by now, so the one from make_named_space is given back
    // here.
    DRColorSpaceRelease(space);
    return color;
}

DR_EXPORT DRColorRef DRColorRetain(DRColorRef color)
{
    return static_cast<DRColorRef>(const_cast<void *>(retain(color)));
}

DR_EXPORT void DRColorRelease(DRColorRef color)
{
    release(color);
}

// The identity test also makes two nulls equal; a single null never reaches the class's
// comparison.
DR_EXPORT bool DRColorEqualToColor(DRColorRef c1, DRColorRef c2)
{
    if (c1 == c2)
        return true;
    return c1 != nullptr && c2 != nullptr && color_class.equal(c1, c2);
}

DR_EXPORT size_t DRColorGetNumberOfComponents(DRColorRef color)
{
    return color == nullptr ? 0 : color_body(color)->count;
}

// Points into the colour itself, so it is valid only while the colour lives.
DR_EXPORT const DRFloat *DRColorGetComponents(DRColorRef color)
{
    return color == nullptr ? nullptr : color_body(color)->components;
}

// Alpha is the last stored value: index 1 for gray, 3 for RGB. A null colour reports 0.
DR_EXPORT DRFloat DRColorGetAlpha(DRColorRef color)
{
    return color == nullptr ? 0 : color_body(color)->components[color_body(color)->count - 1];
}

DR_EXPORT DRColorSpaceRef DRColorGetColorSpace(DRColorRef color)
{
    return color == nullptr ? nullptr : color_body(color)->space;
}

DR_EXPORT DRPatternRef DRColorGetPattern(DRColorRef color)
{
    return color == nullptr ? nullptr : color_body(color)->pattern;
}

}
