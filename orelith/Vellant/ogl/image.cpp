// The renderer's image record: what the frame's collect reads and releases.

#include "ogl/image.h"

#include "render/images/image.h"

namespace TN {
namespace OGL {

Image::~Image()
{
    release_held_image();
}

void Image::release_held_image()
{
    if (held_image != nullptr) {
        Render::Object::unref(held_image);
        held_image = nullptr;
    }
}

} // namespace OGL
} // namespace TN
