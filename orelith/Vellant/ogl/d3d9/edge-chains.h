#ifndef ORELITH_OGL_D3D9_EDGE_CHAINS_H
#define ORELITH_OGL_D3D9_EDGE_CHAINS_H

// The 8-bit edge images that devices without procedural edges sample for antialiased shape edges:
// a square and a disc, each in two variants (with and without border addressing), each a mip chain
// of nine square levels 256, 128, ..., 1 laid back to back (87381 bytes).
//
// Stream format of a level: runs of (length, byte) ended by a length byte 0. The length is written
// in 7-bit groups, most significant first; every byte but the last has bit 7 set (so 128 is
// 0x81 0x00). A level of size a decodes to a x a bytes, rows in order.
//
// Thread safety: the decoding functions are pure; edge_chain decodes each chain once per process
// under a once-only guard, so contexts on any thread may ask for it at the same time.

#include <cstddef>
#include <cstdint>

struct x_string_buffer;

namespace TN {
namespace OGL {

enum : uint32_t {
    kEdgeChainLevels = 9,
    kEdgeChainSize = 256,
    kEdgeChainBytes = 87381,    // 256^2 + 128^2 + ... + 1
};

enum EdgeImage : uint32_t { kEdgeImageSquare = 0, kEdgeImageCircle = 1 };
enum EdgeVariant : uint32_t { kEdgeVariantBorder = 0, kEdgeVariantClamp = 1 };

// Decodes one level into output (output_size bytes). Every run whose end stays within output_size is
// written; a run that would pass it is skipped (and later runs land after its end, so they are
// skipped too). Returns the sum of the run lengths; *consumed (when not null) gets the stream bytes
// read including the terminator. The stream must hold a terminator.
uint64_t rle_decode_level(const uint8_t *stream, uint8_t *output, size_t output_size, size_t *consumed);

// Decodes the nine levels, each from where the previous ended, into a zero-filled buffer of
// kEdgeChainBytes the caller frees with free(); null when that memory cannot be had.
uint8_t *rle_decode_mip_chain(const uint8_t *stream);

// Encodes one level of bytes as a stream (with its terminator) appended to out; false when the
// buffer could not grow (the stream is then incomplete).
bool rle_encode_level(const uint8_t *level, size_t size, x_string_buffer *out);

// The coverage image of one level: size x size bytes of the image and variant.
void render_edge_level(EdgeImage image, EdgeVariant variant, uint32_t size, uint8_t *out);

// The stored stream of a chain (nine encoded levels), made once per process; null when memory could
// not be had.
const uint8_t *edge_chain_stream(EdgeImage image, EdgeVariant variant);

// The decoded chain of kEdgeChainBytes, decoded once per process and kept; null when the memory
// could not be had.
const uint8_t *edge_chain(EdgeImage image, EdgeVariant variant);

} // namespace OGL
} // namespace TN

#endif
