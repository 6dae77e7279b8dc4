#ifndef ORELITH_RENDER_IMAGES_TEXTURE_H
#define ORELITH_RENDER_IMAGES_TEXTURE_H

#include "geometry/int-rect.h"
#include "render/model/object.h"

#include <Dravia/DRColor.h>
#include <Dravia/DRGeometry.h>

#include <atomic>
#include <cstdint>

namespace TN {
namespace Render {

class TiledTexture;

// Every render object that carries pixels: images, pixel buffers, surfaces and tiled views. A
// texture knows its pixel size, its colour space, the clean aperture (pixels cut away at each edge
// for display), its pixel aspect ratio and a content seed that changes whenever its pixels change,
// so that renderer caches can key their uploads by object and seed.
//
// The size and colour space never change after construction. The aperture and aspect ratio are set
// by the maker before the texture is shared; the seed may be raised on any thread.
class Texture : public Object {
public:
    enum : uint16_t {
        kTextureOpaque = 0x1,          // every pixel is fully opaque
        kTextureUseAspectRatio = 0x4,  // displayed with the pixel aspect ratio
        kTextureUseCleanAperture = 0x8 // displayed without the clean-aperture insets
    };

    uint32_t width() const { return _width; }
    uint32_t height() const { return _height; }
    // Null when the pixels need no colour matching.
    DRColorSpaceRef color_space() const { return _color_space; }

    float pixel_aspect_ratio() const { return _pixel_aspect_ratio; }
    void set_pixel_aspect_ratio(float ratio) { _pixel_aspect_ratio = ratio; }

    uint32_t content_seed() const { return _content_seed.load(std::memory_order_acquire); }
    void set_content_seed(uint32_t seed) { _content_seed.store(seed, std::memory_order_release); }
    // Called after the pixels changed.
    void raise_content_seed() { _content_seed.fetch_add(1, std::memory_order_acq_rel); }

    // The insets, one byte each: left, top, right, bottom.
    const uint8_t *clean_aperture_insets() const { return _insets; }
    // (left, top, width - left - right, height - top - bottom).
    IntRect clean_aperture() const;
    // Stores the insets that cut the texture down to rect. An inset outside 0 to 255 (a rectangle
    // reaching outside the texture, or one far inside it) is clamped to that range.
    void set_clean_aperture(const IntRect &rect);

    // The size the texture shows at: the pixel size less the insets with kTextureUseCleanAperture
    // (never below 0), and with kTextureUseAspectRatio the width scaled by the pixel aspect ratio
    // and rounded (ratio x width + 0.5, truncated; 0 for a ratio that gives no usable width).
    DRSize display_size() const;

    Texture *as_texture() override { return this; }
    // An interpolator between this texture and other (Interpolator::create).
    Object *interpolate(Object *other, float t) override;

    virtual bool is_opaque() const { return false; }
    virtual TiledTexture *as_tiled_texture() { return nullptr; }
    // A tiled view of the texture for one orientation, owned by the texture (no reference for the
    // caller, valid while the texture lives), or null when the texture has none.
    virtual TiledTexture *tiled_view(bool flipped);

protected:
    // Count 1, insets 0, aspect ratio 1, seed 1; the colour space (may be null) is retained.
    Texture(uint32_t width, uint32_t height, DRColorSpaceRef space);
    // Releases the colour space.
    ~Texture() override;

private:
    uint32_t _width;
    uint32_t _height;
    DRColorSpaceRef _color_space;
    uint8_t _insets[4];
    float _pixel_aspect_ratio;
    std::atomic<uint32_t> _content_seed;
};

} // namespace Render
} // namespace TN

#endif
