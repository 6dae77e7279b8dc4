#ifndef ORELITH_GEOMETRY_COLOR_H
#define ORELITH_GEOMETRY_COLOR_H

// Colour services shared by the render model, the interface layer, the markup loader and the renderer.

#include <Dravia/DRColor.h>
#include <Dravia/DRGeometry.h>
#include <Dravia/DRPattern.h>

#include <cstdint>

namespace TN {

// Indices of the process-wide standard colour spaces.
enum StandardColorSpace {
    kStandardDeviceGray = 1,
    kStandardDeviceRGB = 2,
    kStandardDisplayRGB = 3, // the library's working space
    kStandardGenericGray = 4,
    kStandardGenericRGB = 5,
    kStandardSRGB = 6,       // the markup's default
};

// The space of that index, made on first use and kept for the life of the process (no reference for
// the caller); null for an index outside 1-6.
DRColorSpaceRef get_standard_color_space(int index);

// True when drawing from this space (null included) needs no colour matching.
bool color_space_is_native(DRColorSpaceRef space);
// True when a source in `source` can be drawn into `other` without colour matching.
bool color_spaces_match(DRColorSpaceRef source, DRColorSpaceRef other);

// A transform to `destination`, retained for the caller, or null. The last three destinations are
// cached.
DRColorTransformRef copy_color_transform(DRColorSpaceRef destination);
// The colour's components in `destination` (left as they are when there is no transform) and its
// alpha in out[3].
void get_color_components(DRColorRef color, DRColorSpaceRef destination, float out[4]);

// A new colour painting the pattern (the caller releases it); null for a null pattern.
DRColorRef create_pattern_color(DRPatternRef pattern);

// The markup's colour texts: "rgb(" with up to three numbers (0-255, or percentages) and ")", "#" with
// three or six hex digits, or one of sixteen names. True when the text is a colour; `end` (may be null)
// then receives the position after it.
bool parse_color(const char *text, float rgb[3], const char **end = nullptr);

// True when the point lies inside the rectangle with corners rounded by `radius`.
bool rounded_rect_contains_point(const DRRect &rect, DRPoint point, float radius);

// The 16-bit half float of f: truncated, values below 2^-14 become zero, values too large the largest
// finite half, and every NaN 0x7c01 (or 0xfc01).
uint16_t float_to_half(float f);

} // namespace TN

#endif
