#ifndef ORELITH_RENDER_LAYERS_EMITTER_RANDOM_H
#define ORELITH_RENDER_LAYERS_EMITTER_RANDOM_H

#include <cstdint>

// The particle simulation's generator and its cheap trigonometry. The sequence is part of what a
// simulation shows, so it never changes: the same seed gives the same particles everywhere.

namespace TN {
namespace Render {

class EmitterRandom {
public:
    explicit EmitterRandom(uint32_t &state) : _state(state) {}

    // The next value in [0, 1]: the state advances, its high 16 bits over 65535.
    float next()
    {
        _state = _state * 214013u + 2531011u;
        return float(_state >> 16) / 65535.0f;
    }
    // center + range x (value - 0.5); without a range nothing is drawn.
    float ranged(float center, float range) { return range == 0 ? center : center + range * (next() - 0.5f); }

private:
    uint32_t &_state;
};

// Polynomial sine and cosine for x in [-pi, pi].
inline float emitter_fast_sin(float x)
{
    const float s = x * x;
    return x * (0.9844168f + s * (-0.1534627f + s * 0.0054653967f));
}

inline float emitter_fast_cos(float x)
{
    const float s = x * x;
    return 0.99860674f + s * (-0.4953497f + s * (0.03922769f - s * 0.000969668f));
}

} // namespace Render
} // namespace TN

#endif
