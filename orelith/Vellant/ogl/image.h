#ifndef ORELITH_OGL_IMAGE_H
#define ORELITH_OGL_IMAGE_H

#include "x-alloc.h"

#include <cstdint>

namespace TN {
namespace Render {
class Image;
class Texture;
} // namespace Render
namespace OGL {

struct Surface;

// Texture filter codes of the records and of bind_texture.
enum FilterCode : uint16_t {
    kFilterCodeNearest = 0x2600,
    kFilterCodeLinear = 0x2601,
    kFilterCodeTrilinear = 0x2703,  // linear between mip levels
    kFilterCodeLanczos = 0xffff,    // resampled on the side (the sub-image cache)
};

// A renderer's record of a texture it has drawn: the image cache maps the render texture to it
// (Context::image_record), the back end hangs its device texture on it at bind_image, and the
// frame's collect deletes it once its texture is finalised and no frame that might still use it
// is pending. Records are made by the back end (Context::new_image) and destroyed by delete after
// delete_image_texture. A temporary record wrapping a surface of composed tiles (kImageSurface) is
// never in the cache: unbind_texture releases its surface and deletes it.
class Image : public X::Allocator0 {
public:
    enum : uint32_t {
        kImageFlipped = 0x1,    // rows stored bottom-up (texture coordinates flipped)
        kImageSurface = 0x2,    // a temporary record of a composed surface
        kImageRefresh = 0x8,    // on the refresh list: its texture is rebuilt when next drawn
    };

    Image() = default;
    virtual ~Image();
    Image(const Image &) = delete;
    Image &operator=(const Image &) = delete;

    // Drops the held image data (pixels the back end keeps in use for its texture), if any.
    void release_held_image();

    Render::Texture *texture = nullptr;     // the key in the image cache (not retained)
    uint32_t seed = 0;                      // seed of the last update that used it; 0 = invalid
    uint32_t flags = 0;
    Render::Image *held_image = nullptr; // one reference, or null
    Surface *surface = nullptr;         // the composed surface of a temporary record (one reference)
    uint16_t unit_value = 0;            // stored into the texture-stage state for the unit
    uint16_t min_filter = 0;            // filter codes (FilterCode)
    uint16_t mag_filter = 0;
    uint8_t stage_kind = 0;             // the unit's source kind (SourceKind) while bound
};

} // namespace OGL
} // namespace TN

#endif
