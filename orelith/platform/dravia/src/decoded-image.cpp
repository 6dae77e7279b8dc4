/*
 * Frees decoded pixels on failure or destruction, and decides which picture sizes are acceptable.
 */
#include "decoded-image.h"

#include <cstdlib>

namespace dr {

DecodedImage::~DecodedImage()
{
    std::free(pixels);
}

bool DecodedImage::fail(DRImageSourceStatus s, const std::string &text)
{
    std::free(pixels);
    // Cleared so that the destructor does not free the block again.
    pixels = nullptr;
    status = s;
    message = text;
    return false;
}

bool decodable_size(uint64_t width, uint64_t height)
{
    // The side limits come first, so the product cannot overflow.
    return width > 0 && height > 0 && width <= 32767 && height <= 32767 && width * height <= (uint64_t(1) << 28);
}

} // namespace dr
