// The built-in "gaussianBlur" filter: the input drawn through the context's Gaussian blur.

#include "render/model/filter-implementation.h"

#include "geometry/transform-measure.h"
#include "render/model/atom-names.h"
#include "ogl/context.h"
#include "ogl/gstate.h"
#include "ogl/primitive.h"
#include "render/model/filter.h"

#include <cstring>

namespace TN {
namespace OGL {

namespace {

// The blur reaches this many radii beyond its input.
constexpr float kGaussianBlurReach = 2.8f;

// A filter without inputRadius reads as radius 0, which the identity test below treats as no blur.
float gaussian_blur_radius(const Render::Filter *filter)
{
    return filter->float_value(static_atom_lookup("inputRadius", std::strlen("inputRadius")), 0);
}

bool gaussian_blur_is_identity(const Render::Filter *filter, const Render::Layer *)
{
    // Written as a negated comparison so that a NaN radius counts as identity along with zero and
    // negative ones.
    return !(gaussian_blur_radius(filter) > 0);
}

// Widens the rect by the blur's reach on all four sides: a radius of 10 moves the origin by -28 on
// each axis and adds 56 to width and height.
void gaussian_blur_grow(const Render::Filter *filter, const Render::Layer *, DRRect *rect)
{
    const DRFloat d = kGaussianBlurReach * gaussian_blur_radius(filter);
    if (!(d > 0))
        return;
    rect->origin.x -= d;
    rect->origin.y -= d;
    rect->size.width += 2 * d;
    rect->size.height += 2 * d;
}

void gaussian_blur_apply(const Render::Filter *filter, Context *c, const Render::Layer *, Surface *surface)
{
    // The radius is scaled per axis by the current transform, so a layer drawn at twice its width
    // blurs twice as far in x. Without a transform the scale stays 1.
    float sx = 1, sy = 1;
    if (c->_gstate != nullptr && c->_gstate->transform != nullptr)
        transform_get_scale(*c->_gstate->transform, &sx, &sy);
    const float r = gaussian_blur_radius(filter);
    c->_state->combiner = kCombinerTexture;
    c->blur_surface(surface, r * sx, r * sy, nullptr);
    c->_state->combiner = kCombinerColor;
}

} // namespace

// One grow function fills both rect slots because the blur spreads equally in every direction. The
// identity test lets build_filter_records skip the record when the radius is not above 0.
const Render::FilterImplementation gaussian_blur_filter = {
    0, gaussian_blur_is_identity, gaussian_blur_grow, gaussian_blur_grow, gaussian_blur_apply,
};

} // namespace OGL
} // namespace TN
