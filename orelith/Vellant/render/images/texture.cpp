/*
 * Keeps what textures have in common: pixel size, a retained colour space, four edge insets, an
 * aspect ratio and a content seed. The clean aperture is stored only as insets, so setting a
 * rectangle turns it into edge distances and reading it back rebuilds the rectangle from them. The
 * display size applies the insets first and the aspect ratio second, each only when its flag is
 * set.
 */
#include "render/images/texture.h"

#include "render/model/interpolator.h"

#include <algorithm>

namespace TN {
namespace Render {

namespace {

enum { kLeft, kTop, kRight, kBottom };

// An inset in its byte: a value outside 0 to 255 is clamped rather than wrapped, so an aperture
// reaching past the texture never turns into a large cut.
uint8_t inset_byte(int64_t inset)
{
    return uint8_t(std::clamp<int64_t>(inset, 0, 255));
}

} // namespace

Texture::Texture(uint32_t width, uint32_t height, DRColorSpaceRef space)
    : _width(width), _height(height), _color_space(space ? DRColorSpaceRetain(space) : nullptr), _insets{},
      _pixel_aspect_ratio(1), _content_seed(1)
{
}

Texture::~Texture()
{
    if (_color_space)
        DRColorSpaceRelease(_color_space);
}

IntRect Texture::clean_aperture() const
{
    return IntRect{_insets[kLeft], _insets[kTop], int32_t(int64_t(_width) - _insets[kLeft] - _insets[kRight]),
                   int32_t(int64_t(_height) - _insets[kTop] - _insets[kBottom])};
}

void Texture::set_clean_aperture(const IntRect &rect)
{
    _insets[kLeft] = inset_byte(rect.x);
    _insets[kTop] = inset_byte(rect.y);
    // Widened to 64 bits so that a negative origin does not wrap. For a width of 100, x = -5 and
    // width 100 give left 0 (clamped) and right 5, which reads back as x = 0, width 95.
    _insets[kRight] = inset_byte(int64_t(_width) - rect.width - rect.x);
    _insets[kBottom] = inset_byte(int64_t(_height) - rect.height - rect.y);
}

DRSize Texture::display_size() const
{
    int64_t width = _width, height = _height;
    if (has_flags(kTextureUseCleanAperture)) {
        width = std::max<int64_t>(0, width - _insets[kLeft] - _insets[kRight]);
        height = std::max<int64_t>(0, height - _insets[kTop] - _insets[kBottom]);
    }
    if (has_flags(kTextureUseAspectRatio)) {
        const float scaled = _pixel_aspect_ratio * float(width) + 0.5f;
        // A NaN fails both comparisons and gives 0 like a negative or too large product, so the
        // conversion to an integer is always defined.
        width = scaled >= 0 && scaled < 4294967296.0f ? int64_t(scaled) : 0;
    }
    return DRSize{float(width), float(height)};
}

Object *Texture::interpolate(Object *other, float t)
{
    return Interpolator::create(this, other, t);
}

TiledTexture *Texture::tiled_view(bool)
{
    return nullptr;
}

} // namespace Render
} // namespace TN
