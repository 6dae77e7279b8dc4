// Row blits used by the renderers and the shared-memory images.
#include <Dravia/DRBlt.h>

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

extern "C" {

// Copies, fills and byte-swaps rectangles of pixel rows. The three functions share no state: each
// walks height rows and steps its pointers by the caller's strides, so bytes between the end of
// one row and the start of the next are left alone. Strides are signed, so a negative one walks
// the rows in reverse order. A null pointer or zero width returns at once, and zero height runs no
// iteration.
DR_EXPORT void DRBlt_copyBytes(size_t width, size_t height, const void *src, void *dst, ptrdiff_t src_rowbytes,
                               ptrdiff_t dst_rowbytes)
{
    if (src == nullptr || dst == nullptr || width == 0)
        return;
    auto *s = static_cast<const unsigned char *>(src);
    auto *d = static_cast<unsigned char *>(dst);
    // memmove lets a row overlap its own destination, but rows go in order from the given
    // pointers. A move whose early writes would land on later source rows has to start at the last
    // row with negative strides.
    for (size_t row = 0; row < height; ++row, s += src_rowbytes, d += dst_rowbytes)
        std::memmove(d, s, width);
}

DR_EXPORT void DRBlt_fillBytes(size_t width, size_t height, uint32_t value, void *dst, ptrdiff_t dst_rowbytes)
{
    if (dst == nullptr || width == 0)
        return;
    unsigned char pattern[4];
    std::memcpy(pattern, &value, 4);
    // With four equal bytes, such as 0xFFFFFFFF, the position within the pattern no longer matters
    // and one memset does the row.
    const bool uniform = pattern[0] == pattern[1] && pattern[1] == pattern[2] && pattern[2] == pattern[3];
    auto *d = static_cast<unsigned char *>(dst);
    for (size_t row = 0; row < height; ++row, d += dst_rowbytes) {
        if (uniform) {
            std::memset(d, pattern[0], width);
            continue;
        }
        // Whole 128- and 64-bit words of the pattern first (the pattern repeats every 4 bytes), then
        // the rest.
        const uint64_t wide = uint64_t(value) << 32 | value;
        // i carries through all the loops below. With SSE2 a width of 103 takes 64 bytes, two
        // steps of 16 to reach 96, none of 8, one of 4 to reach 100, then 3 single bytes.
        size_t i = 0;
#if defined(__SSE2__)
        const __m128i pattern16 = _mm_set1_epi32(int(value));
        for (; i + 64 <= width; i += 64) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(d + i), pattern16);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(d + i + 16), pattern16);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(d + i + 32), pattern16);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(d + i + 48), pattern16);
        }
        for (; i + 16 <= width; i += 16)
            _mm_storeu_si128(reinterpret_cast<__m128i *>(d + i), pattern16);
#endif
        for (; i + 8 <= width; i += 8)
            std::memcpy(d + i, &wide, 8);
        for (; i + 4 <= width; i += 4)
            std::memcpy(d + i, pattern, 4);
        // i is a multiple of 4 here, so starting k at 0 keeps the pattern in phase, and at most 3
        // bytes remain.
        for (size_t k = 0; i < width; ++i, ++k)
            d[i] = pattern[k];
    }
}

// Here width counts pixels, not bytes: 2 bytes each for kDRBltSwap16 and 4 for any other swap
// value.
DR_EXPORT void DRBlt_swapBytes(size_t width, size_t height, const void *src, void *dst, ptrdiff_t src_rowbytes,
                               ptrdiff_t dst_rowbytes, int swap)
{
    if (src == nullptr || dst == nullptr || width == 0)
        return;
    auto *s = static_cast<const unsigned char *>(src);
    auto *d = static_cast<unsigned char *>(dst);
    for (size_t row = 0; row < height; ++row, s += src_rowbytes, d += dst_rowbytes) {
        if (swap == kDRBltSwap16) {
            for (size_t x = 0; x < width; ++x) {
                // Going through a local with memcpy allows unaligned rows, and swapping in place,
                // since each value is read before it is written.
                uint16_t v;
                std::memcpy(&v, s + 2 * x, 2);
                v = __builtin_bswap16(v);
                std::memcpy(d + 2 * x, &v, 2);
            }
        } else {
            for (size_t x = 0; x < width; ++x) {
                uint32_t v;
                std::memcpy(&v, s + 4 * x, 4);
                v = __builtin_bswap32(v);
                std::memcpy(d + 4 * x, &v, 4);
            }
        }
    }
}

}
