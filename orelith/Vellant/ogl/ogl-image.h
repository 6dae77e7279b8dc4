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

// A renderer's record of a texture it has drawn: the image cache maps the render texture to it.
// This is what the frame's collect reads and releases; the image cache fills in the rest. Records are
// made by the back end (Context::new_image) and destroyed by delete after delete_image_texture.
class Image : public X::Allocator0 {
public:
    enum : uint32_t {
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
};

} // namespace OGL
} // namespace TN

#endif
