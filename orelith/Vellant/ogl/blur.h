#ifndef ORELITH_OGL_BLUR_H
#define ORELITH_OGL_BLUR_H

// The Gaussian blur of a surface (Context::blur_surface): separable passes between two ping-pong
// surfaces. Variances above 12.25 are first reduced by half-resolution passes (each removes 10.24
// and quarters the rest); what remains is blurred by full passes of 7, 11 or 15 taps. Kernels are
// folded for bilinear sampling: one sample stands for two neighbouring taps.
//
// Passes draw through combiners 8 (half) and 9-11 (7, 11, 15 taps) when the back end has them,
// otherwise additively (combiner 2, blend "plusL", one quad a sample). Runs during a frame.

#include <cstdint>

namespace TN {
namespace OGL {

class Context;
struct Surface;

enum : uint32_t {
    kBlurSamples = 4,
};

// A folded kernel: sample i at +distance[i] and -distance[i] with weight[i] each. The half kernel's
// sample 0 is its centre (distance 0, drawn once).
struct BlurKernel {
    float weight[kBlurSamples];
    float distance[kBlurSamples];
};

// The 14-tap kernel of variance 10.24 that halves the resolution.
BlurKernel blur_kernel_half();
// The 15-tap kernel of variance v; pairs weighing less than 0.00001 get weight and distance 0.
BlurKernel blur_kernel_full(double variance);
// Taps of a full kernel: 15 when its outermost sample weighs something, else 11 when its third
// does, else 7.
uint32_t blur_kernel_taps(const BlurKernel &kernel);

// The passes a blur of radii (x, y) runs: half passes along each axis (interleaved x then y while
// either needs one), the scale they leave, and the full passes of equal variance that follow.
struct BlurPlan {
    uint32_t half_passes[2];
    double scale[2];            // kx, ky
    double variance[2];         // left for the full passes
    uint32_t full_passes[2];
    double pass_variance[2];    // of each full pass
};
// Negative or non-finite radii count as 0.
BlurPlan blur_plan(float radius_x, float radius_y);

} // namespace OGL
} // namespace TN

#endif
