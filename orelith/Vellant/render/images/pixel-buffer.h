#ifndef ORELITH_RENDER_IMAGES_PIXEL_BUFFER_H
#define ORELITH_RENDER_IMAGES_PIXEL_BUFFER_H

#include "render/images/texture.h"

#include <Obrion/OBDictionary.h>

#include <atomic>
#include <cstdint>

namespace TN {
namespace Render {

class Image;

// Client pixels registered with an image queue: the object holding the memory (a shared-memory
// block), the pixel type (a four-character code), row bytes and the display attachments read at
// construction: "DRColorSpace", "PXPixelAspectRatio" and the clean aperture
// ("PXPreferredCleanAperture", else "PXCleanAperture").
//
// Immutable after construction except for the image made on first use, which any thread may ask
// for. Finalising posts notification 3 for the pixel buffer.
class PixelBuffer : public Texture, public ObjectType<kTypePixelBuffer>, public X::Allocator {
public:
    // Count 1; buffer and attachments (may be null) are retained.
    PixelBuffer(OBDictionaryRef attachments, Object *buffer, uint32_t width, uint32_t height, uint32_t row_bytes,
                uint32_t pixel_type);

    // The image over the buffer, made on first use and owned by the pixel buffer (no reference for
    // the caller); null when the pixel type has no render format or the buffer is too short.
    Image *image();

    Object *buffer() const { return _buffer; }
    uint32_t row_bytes() const { return _row_bytes; }
    uint32_t pixel_type() const { return _pixel_type; }
    OBDictionaryRef attachments() const { return _attachments; }

    // True for pixel types that carry alpha ('BGRA' and the like); all others are opaque.
    static bool pixel_type_has_alpha(uint32_t type);

    void finalize() override;
    uint32_t type() const override { return type_number; }
    void visit(VisitCallback callback, void *context) override;
    void show(int level, uint32_t flags) override;
    bool is_opaque() const override { return has_flags(kTextureOpaque); }

private:
    ~PixelBuffer() override;

    Object *_buffer;
    uint32_t _row_bytes;
    uint32_t _pixel_type;
    OBDictionaryRef _attachments;
    std::atomic<Image *> _image;
};

} // namespace Render
} // namespace TN

#endif
