// Edge image chains: run-length decoding, the antialiased square and disc renderings, and the
// process-wide decoded chains.

#include "ogl/d3d9/edge-chains.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "x-string-buffer.h"

namespace TN {
namespace OGL {

namespace dx9_edge_chains {

// Subsamples per texel side for the disc's coverage.
constexpr int kDiscSubsamples = 16;

// Reads one length; false at the terminator.
bool read_length(const uint8_t *&p, uint64_t *length)
{
    // A first byte of 0 can only be the terminator, because a length of 1 or more never starts
    // with a zero group. The pointer moves past it, so the caller's count of bytes read includes
    // it.
    if (*p == 0) {
        ++p;
        return false;
    }
    uint64_t value = 0;
    // Bit 7 marks a byte with more to follow. For 0x81 0x00 the loop takes 1, then the last byte
    // gives (1 << 7) | 0 = 128.
    while (*p & 0x80)
        value = (value << 7) | (*p++ & 0x7f);
    value = (value << 7) | *p++;
    *length = value;
    return true;
}

// Appends a byte; false (and nothing appended) when the buffer cannot grow.
bool put_byte(x_string_buffer *out, uint8_t byte)
{
    // The append's outcome is judged by the buffer's size, so a failed growth shows up as an
    // unchanged length.
    const size_t before = size_t(out->end - out->begin);
    x_string_buffer_append(out, &byte, 1);
    return size_t(out->end - out->begin) == before + 1;
}

bool write_length(uint64_t length, x_string_buffer *out)
{
    bool ok = true;
    // Ten groups of 7 bits hold any 64-bit length. They are collected lowest first and written in
    // reverse. A length of 0 would come out as the terminator byte, so callers must pass at least
    // 1.
    uint8_t groups[10];
    int n = 0;
    do {
        groups[n++] = uint8_t(length & 0x7f);
        length >>= 7;
    } while (length != 0);
    while (n > 1)
        ok &= put_byte(out, uint8_t(groups[--n] | 0x80));
    return ok && put_byte(out, groups[0]);
}

// The fraction of the texel [x, x + 1) x [y, y + 1) inside the square [lo, hi)^2.
double square_coverage(uint32_t x, uint32_t y, double lo, double hi)
{
    // The overlap on each axis is clamped at 0, otherwise two negative overlaps would multiply to
    // a positive coverage. At size 2 the square is [0.5, 1.5), so each texel is covered 0.5 x 0.5
    // = 0.25.
    const double cx = std::max(0.0, std::min(double(x) + 1, hi) - std::max(double(x), lo));
    const double cy = std::max(0.0, std::min(double(y) + 1, hi) - std::max(double(y), lo));
    return cx * cy;
}

// The fraction of the texel inside the disc of the given centre and radius, by supersampling.
double disc_coverage(uint32_t x, uint32_t y, double centre, double radius)
{
    const double r2 = radius * radius;
    int inside = 0;
    for (int j = 0; j < kDiscSubsamples; ++j) {
        // Samples sit at the centres of a 16 x 16 grid within the texel, the first at 1/32, which
        // keeps the result symmetric about the disc's centre. Coverage therefore moves in steps of
        // 1/256.
        const double py = y + (j + 0.5) / kDiscSubsamples - centre;
        for (int i = 0; i < kDiscSubsamples; ++i) {
            const double px = x + (i + 0.5) / kDiscSubsamples - centre;
            inside += px * px + py * py <= r2;
        }
    }
    return double(inside) / (kDiscSubsamples * kDiscSubsamples);
}

uint8_t to_byte(double coverage)
{
    // Clamped before scaling so the conversion cannot wrap, and rounded to nearest: a coverage of
    // 0.25 is 63.75 and becomes 64.
    return uint8_t(std::lround(std::min(1.0, std::max(0.0, coverage)) * 255.0));
}

// One guard and one buffer for each image and variant pair, indexed [image][variant], so asking
// for one chain does not decode the others.
struct DecodedChains {
    std::once_flag once[2][2];
    uint8_t *chain[2][2] = {};
};

DecodedChains &decoded_chains()
{
    static DecodedChains chains;
    return chains;
}

} // namespace dx9_edge_chains

uint64_t rle_decode_level(const uint8_t *stream, uint8_t *output, size_t output_size, size_t *consumed)
{
    const uint8_t *p = stream;
    uint64_t total = 0;
    uint64_t length = 0;
    while (dx9_edge_chains::read_length(p, &length)) {
        const uint8_t value = *p++;
        // The total advances even for a skipped run. With room for 4 bytes, runs of 3 and 2 write
        // the first 3 bytes, skip the second run and return 5, which tells the caller that the
        // level did not fit.
        if (length != 0 && total + length <= output_size)
            std::memset(output + total, value, size_t(length));
        total += length;
    }
    if (consumed)
        *consumed = size_t(p - stream);
    return total;
}

uint8_t *rle_decode_mip_chain(const uint8_t *stream)
{
    // Zero-filled, so texels that a short or skipped run leaves unwritten read as no coverage.
    auto *buffer = static_cast<uint8_t *>(std::calloc(kEdgeChainBytes, 1));
    if (buffer == nullptr)
        return nullptr;
    uint8_t *level = buffer;
    // Halving from 256 reaches 0 after the level of size 1, which makes nine passes. The output
    // advances by the full level size whatever was decoded, so a short level cannot shift the ones
    // after it: the second starts at byte 65536.
    for (uint32_t size = kEdgeChainSize; size != 0; size >>= 1) {
        size_t consumed = 0;
        rle_decode_level(stream, level, size_t(size) * size, &consumed);
        stream += consumed;
        level += size_t(size) * size;
    }
    return buffer;
}

bool rle_encode_level(const uint8_t *level, size_t size, x_string_buffer *out)
{
    bool ok = true;
    // Each run takes at least one byte, so no zero length is written. A 256 x 256 level of solid
    // 255 is one run of 65536 and encodes as 0x84 0x80 0x00 0xff 0x00.
    for (size_t i = 0; i < size;) {
        size_t j = i + 1;
        while (j < size && level[j] == level[i])
            ++j;
        ok = ok && dx9_edge_chains::write_length(j - i, out) && dx9_edge_chains::put_byte(out, level[i]);
        i = j;
    }
    return ok && dx9_edge_chains::put_byte(out, 0);
}

void render_edge_level(EdgeImage image, EdgeVariant variant, uint32_t size, uint8_t *out)
{
    // All shapes scale with the level size, so each level is rendered exactly rather than averaged
    // from the one above. The clamp variants fill only the middle half of the side, 64 to 192 at
    // size 256, leaving an empty margin; the border variants reach the image's edge.
    const double a = size;
    for (uint32_t y = 0; y < size; ++y) {
        for (uint32_t x = 0; x < size; ++x) {
            double coverage;
            if (image == kEdgeImageSquare)
                coverage = variant == kEdgeVariantBorder
                               ? 1.0
                               : dx9_edge_chains::square_coverage(x, y, a / 4, 3 * a / 4);
            else
                coverage = dx9_edge_chains::disc_coverage(x, y, a / 2,
                                                          variant == kEdgeVariantBorder ? a / 2 : a / 4);
            out[size_t(y) * size + x] = dx9_edge_chains::to_byte(coverage);
        }
    }
}

const uint8_t *edge_chain_stream(EdgeImage image, EdgeVariant variant)
{
    static std::once_flag once[2][2];
    static uint8_t *streams[2][2];
    // Returning early on a failed allocation still completes the guard, so the attempt is not
    // repeated and the null stays for the life of the process.
    std::call_once(once[image][variant], [&] {
        // Sized for the largest level and reused for the smaller ones.
        auto *level = static_cast<uint8_t *>(std::malloc(size_t(kEdgeChainSize) * kEdgeChainSize));
        if (level == nullptr)
            return;
        x_string_buffer text = {};
        bool ok = true;
        for (uint32_t size = kEdgeChainSize; size != 0 && ok; size >>= 1) {
            render_edge_level(image, variant, size, level);
            ok = rle_encode_level(level, size_t(size) * size, &text);
        }
        std::free(level);
        // A stream missing a piece would decode wrongly: keep none then.
        if (!ok) {
            x_string_buffer_discard(&text);
            return;
        }
        streams[image][variant] = reinterpret_cast<uint8_t *>(x_string_buffer_finish(&text));
    });
    return streams[image][variant];
}

const uint8_t *edge_chain(EdgeImage image, EdgeVariant variant)
{
    dx9_edge_chains::DecodedChains &chains = dx9_edge_chains::decoded_chains();
    // These guards are separate from those in edge_chain_stream, so the nested call cannot wait on
    // itself. A null result is kept here too.
    std::call_once(chains.once[image][variant], [&] {
        const uint8_t *stream = edge_chain_stream(image, variant);
        chains.chain[image][variant] = stream ? rle_decode_mip_chain(stream) : nullptr;
    });
    return chains.chain[image][variant];
}

} // namespace OGL
} // namespace TN
