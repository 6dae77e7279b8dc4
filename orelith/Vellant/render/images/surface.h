#ifndef ORELITH_RENDER_IMAGES_SURFACE_H
#define ORELITH_RENDER_IMAGES_SURFACE_H

#include "render/images/texture.h"

#include <cstdint>

namespace TN {
namespace Render {

// The third kind of texture beside images and pixel buffers: pixels that live in a surface the
// system names by a 32-bit id. The library itself makes none and its back ends sample no pixels
// from one; it has the texture's defaults (not opaque, no tiled view) and shows as
// "(surface <id in hex> [<width> <height>])".
//
// Immutable after construction apart from the texture's seed; any thread may read it.
class Surface : public Texture, public ObjectType<kTypeSurface>, public X::Allocator {
public:
    // Count 1; the colour space (may be null) is retained.
    Surface(uint32_t surface_id, uint32_t width, uint32_t height, DRColorSpaceRef space);

    uint32_t surface_id() const { return _surface_id; }

    uint32_t type() const override { return type_number; }
    void show(int level, uint32_t flags) override;

private:
    ~Surface() override;

    uint32_t _surface_id;
};

} // namespace Render
} // namespace TN

#endif
