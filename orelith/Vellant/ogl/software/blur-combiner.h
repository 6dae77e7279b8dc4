#ifndef ORELITH_OGL_SOFTWARE_BLUR_COMBINER_H
#define ORELITH_OGL_SOFTWARE_BLUR_COMBINER_H

// The blur combiners (8-11) of the software back end. Each output pixel is the weighted sum of
// bilinear samples of unit 0 at the register offsets on both sides of the pixel's texcoord, summed
// in floating point and rounded once, as a device's pixel program does; the rounding remainders
// are carried along the span, from both ends towards its middle (a span symmetric about its centre
// stays symmetric), so that a pass keeps the light of its faint tails (values below half a unit)
// instead of dropping it pass after pass. (Adding one 8-bit weighted copy a sample rounds every
// product down and loses most of a thin shape's light.) Colour channels are kept within alpha.
// Spans are handled in chunks of at most kSWChunk pixels.
//
// Registers as Context::set_combiner_parameters sets them: 0-3 sample offsets in source texels
// (x, y), 4 the weights. Combiner 8 (the half pass): the centre sample with weight 0, then offsets
// 1-3 with weights 1-3. Combiners 9, 10, 11: offsets 0-1, 0-2, 0-3, each with its own weight.
// Addressing clamps to the edge, like the bilinear sampler.

#include "ogl/software/sampler.h"

#include <cstdint>

namespace TN {
namespace OGL {

enum : uint32_t { kSWBlurRegisters = 5, kSWBlurMaxTaps = 8 };

// The samples of one blur combiner: each at texcoord + offset (in texels) with its weight.
struct SWBlurTaps {
    uint32_t count;
    float offset[kSWBlurMaxTaps][2];
    float weight[kSWBlurMaxTaps];
    bool carry;     // the rounding remainder is carried to the next pixel of the span
};

// True for combiners 8 to 11.
bool sw_is_blur_combiner(uint32_t combiner);
// The samples of a blur combiner from its registers; none for any other combiner.
SWBlurTaps sw_blur_taps(uint32_t combiner, const float registers[kSWBlurRegisters][4]);
// One sample at the texcoord itself: the bilinear sample in floating point, rounded once. A surface
// written by a blur combiner is read this way, so that drawing its faint values enlarged does not
// round every interpolation down.
SWBlurTaps sw_single_tap();
// Writes count blurred working pixels of a 32-bit (or alpha-only) surface sampler; a sampler
// without pixels gives transparent pixels.
void sw_blur_sample(const SWSampler &sampler, const SWBlurTaps &taps, const SWCoords &coords, uint32_t count,
                    uint32_t *out);

} // namespace OGL
} // namespace TN

#endif
