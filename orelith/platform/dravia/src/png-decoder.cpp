// PNG decoding with libpng's simplified interface, which reports every failure (truncated or corrupt
// data) as an error message instead of aborting.
#include "decoded-image.h"
#include "dr-guard.h"

#include <png.h>

#include <cstdlib>
#include <cstring>

namespace dr {

bool is_png(const uint8_t *data, size_t size)
{
    return size >= 8 && png_sig_cmp(data, 0, 8) == 0;
}

void decode_png(const uint8_t *data, size_t size, DecodedImage &out)
{
    // A complete file ends with the IEND chunk; without it a failure means the data was cut short.
    static const uint8_t iend[8] = {0, 0, 0, 0, 'I', 'E', 'N', 'D'};
    const bool complete = size >= 12 && std::memcmp(data + size - 12, iend, 8) == 0;
    const DRImageSourceStatus failure = complete ? kDRImageStatusInvalidData : kDRImageStatusUnexpectedEOF;

    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    // The image's message outlives png_image_free, which must come first: making the text may throw.
    if (!png_image_begin_read_from_memory(&image, data, size)) {
        png_image_free(&image);
        out.fail(failure, std::string("PNG: ") + image.message);
        return;
    }
    if (!decodable_size(image.width, image.height)) {
        png_image_free(&image);
        out.fail(kDRImageStatusInvalidData, "PNG: the picture is too large");
        return;
    }
    out.has_alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    image.format = PNG_FORMAT_BGRA;
    out.width = image.width;
    out.height = image.height;
    out.pixels = static_cast<uint8_t *>(std::malloc(size_t(PNG_IMAGE_SIZE(image))));
    if (out.pixels == nullptr) {
        dr::note_refusal();
        png_image_free(&image);
        out.fail(kDRImageStatusInvalidData, "PNG: not enough memory for the picture");
        return;
    }
    if (!png_image_finish_read(&image, nullptr, out.pixels, 0, nullptr)) {
        png_image_free(&image);
        out.fail(failure, std::string("PNG: ") + image.message);
        return;
    }
    png_image_free(&image);
    // Straight alpha to premultiplied, as drawing wants it.
    const size_t count = out.width * out.height;
    for (size_t i = 0; i < count; ++i) {
        uint8_t *p = out.pixels + 4 * i;
        const uint32_t a = p[3];
        if (a == 255)
            continue;
        for (int k = 0; k < 3; ++k) {
            const uint32_t t = p[k] * a + 128;
            p[k] = uint8_t((t + (t >> 8)) >> 8);
        }
    }
}

} // namespace dr
