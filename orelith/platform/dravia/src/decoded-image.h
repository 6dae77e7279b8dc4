// What the PNG and JPEG decoders produce: premultiplied BGRA pixels, or the reason there are none.
#pragma once

#include <Dravia/DRImageSource.h>

#include <cstdint>
#include <string>

namespace dr {

struct DecodedImage
{
    uint8_t *pixels = nullptr; // malloc'd, width * 4 bytes a row; owned until handed to an image
    size_t width = 0, height = 0;
    bool has_alpha = false;
    DRImageSourceStatus status = kDRImageStatusComplete;
    std::string message;

    ~DecodedImage();
    bool fail(DRImageSourceStatus s, const std::string &text);
};

// The largest picture decoded: 32767 pixels a side, 2^28 pixels in all (1 GiB of pixels).
bool decodable_size(uint64_t width, uint64_t height);

bool is_png(const uint8_t *data, size_t size);
bool is_jpeg(const uint8_t *data, size_t size);
void decode_png(const uint8_t *data, size_t size, DecodedImage &out);
void decode_jpeg(const uint8_t *data, size_t size, DecodedImage &out);

} // namespace dr
