#include "render/layers/gradient.h"
#include "render/images/image-memory.h"
#include "render/images/image.h"

#include <algorithm>
#include <cstdint>

// The gradient's colour ramp: 512 premultiplied pixels of one row, sampled at pixel centres, which
// the renderer stretches along the gradient's axis.

namespace TN {
namespace Render {

namespace {

constexpr uint32_t kGradientRampFormat = 1;    // 32-bit words A << 24 | R << 16 | G << 8 | B
constexpr uint32_t kGradientRampRowBytes = GradientLayer::kRampWidth * 4;
constexpr float kGradientRampScale = 255.99f;

void gradient_ramp_release(void *data, void *argument)
{
    image_memory_free(data, uint32_t(reinterpret_cast<uintptr_t>(argument)));
}

float gradient_ramp_clamp(float v)
{
    return std::max(0.0f, std::min(1.0f, v));
}

uint32_t gradient_ramp_pixel(const float c[4])
{
    // Alpha is clamped as the channels are, so no byte wraps.
    const float a = gradient_ramp_clamp(c[3]);
    const auto channel = [a](float v) { return uint32_t(gradient_ramp_clamp(v) * a * kGradientRampScale); };
    return uint32_t(a * kGradientRampScale) << 24 | channel(c[0]) << 16 | channel(c[1]) << 8 | channel(c[2]);
}

} // namespace

Image *GradientLayer::ramp_image()
{
    if (_ramp || _count == 0)
        return _ramp;
    uint32_t allocated = 0;
    auto *pixels = static_cast<uint32_t *>(image_memory_allocate(kGradientRampRowBytes, &allocated));
    if (!pixels)
        return nullptr;

    // The current segment runs from position f to e between colours c0 and c1; it moves one stop
    // on (never more) at each pixel whose centre reaches its end.
    float f = _locations ? _locations[0] : 0;
    float e = f;
    const float *c0 = _colors, *c1 = _colors;
    uint32_t next = 1;
    float x = 1.0f / (2 * kRampWidth);
    for (uint32_t i = 0; i < kRampWidth; ++i, x += 1.0f / kRampWidth) {
        if (!(x < e)) {
            if (next < _count) {
                const float position = _locations ? _locations[next] : e + 1.0f / float(_count - 1);
                f = e, e = position;
                c0 = c1, c1 = _colors + size_t(next) * 4;
                ++next;
            } else {
                f = e, e = 2;
                c0 = c1 = _colors + size_t(_count - 1) * 4;
            }
        }
        float color[4];
        for (int k = 0; k < 4; ++k)
            color[k] = e > f ? c0[k] + (c1[k] - c0[k]) * (x - f) / (e - f) : c0[k];
        pixels[i] = gradient_ramp_pixel(color);
    }

    const uint32_t row_bytes = kGradientRampRowBytes;
    _ramp = Image::new_image(nullptr, kGradientRampFormat, kRampWidth, 1, 1, pixels, &row_bytes, gradient_ramp_release,
                             reinterpret_cast<void *>(uintptr_t(allocated)));
    if (!_ramp)
        image_memory_free(pixels, allocated);
    return _ramp;
}

} // namespace Render
} // namespace TN
