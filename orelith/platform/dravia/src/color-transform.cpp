// Colour transforms and their code fragments. A conversion is: the source's decoding curve per channel,
// a matrix when gray meets RGB (replication or luminance), and the destination's encoding curve.
#include "color-transform.h"
#include "dr-guard.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace dr {

namespace {

// One reference on the destination is all a transform owns. The source space comes with each
// conversion, so one transform serves many sources.
struct TransformBody
{
    DRColorSpaceRef destination;
};

// Gives back the reference DRColorTransformCreate took.
void transform_finalize(const void *object)
{
    DRColorSpaceRelease(body<TransformBody>(object)->destination);
    destroy<TransformBody>(object);
}

bool transform_equal(const void *a, const void *b)
{
    return DRColorSpaceEqualToColorSpace(body<TransformBody>(a)->destination, body<TransformBody>(b)->destination);
}

// Equal transforms have to hash alike: spaces with the same profile are the same space, so the
// profile alone feeds the hash. The destination can be read unchecked because
// DRColorTransformCreate refuses null.
uint64_t transform_hash(const void *object)
{
    return uint64_t(space_body(body<TransformBody>(object)->destination)->profile) + 101;
}

const Class transform_class = {"DRColorTransform", transform_finalize, transform_equal, transform_hash};

// Linear-light luminance of the sRGB primaries.
constexpr float luminance[3] = {0.2126f, 0.7152f, 0.0722f};

// The gate for both ends of a conversion. Null is tested first because space_body's result is read
// at once; pattern spaces are turned away since their components belong to a base space.
bool convertible(DRColorSpaceRef space)
{
    return space != nullptr && space_body(space)->profile != Profile::Pattern;
}

// Packs a curve for one channel. The kind indexes `counts`, so it must lie in 0 to 4, and the
// parameters are copied in the order g, a, b, c, d, e, f: kind 0 takes g alone, kind 3 takes g to
// d, kind 4 takes all seven.
DRColorCodeStep curve_step(const Curve &curve, int32_t channel)
{
    DRColorCodeStep step;
    // Clears the whole union, so parameters the kind does not use read as zero.
    std::memset(&step, 0, sizeof step);
    step.kind = curve.kind;
    step.u.curve.channel = channel;
    const float all[7] = {curve.g, curve.a, curve.b, curve.c, curve.d, curve.e, curve.f};
    static const int counts[5] = {1, 3, 4, 5, 7};
    std::memcpy(step.u.curve.params, all, sizeof(float) * size_t(counts[curve.kind]));
    return step;
}

// Called only when the component counts differ, so the else branch means RGB to gray. For gray to
// RGB each row is (1, 0, 0), the other two entries coming from the memset: linear gray 0.5 becomes
// 0.5, 0.5, 0.5.
DRColorCodeStep matrix_step(size_t from_components, size_t to_components)
{
    DRColorCodeStep step;
    std::memset(&step, 0, sizeof step);
    step.kind = kDRColorCodeStepMatrix;
    for (int r = 0; r < 3; ++r) {
        if (from_components == 1 && to_components == 3)
            step.u.matrix[r][0] = 1; // gray replicated into red, green and blue
        else
            for (int c = 0; c < 3; ++c)
                step.u.matrix[r][c] = luminance[c]; // every row the luminance; gray reads row 0
    }
    return step;
}

void append_curves(std::vector<DRColorCodeStep> &steps, const Curve &curve, size_t components)
{
    for (size_t channel = 0; channel < components; ++channel)
        steps.push_back(curve_step(curve, int32_t(channel)));
}

// Describes the conversion as steps in the order convert_components computes them. Gray to RGB
// gives 1 decoding curve, a matrix and 3 encoding curves, 5 steps; RGB to RGB gives 3 + 3 with no
// matrix.
DRColorCodeFragment *parametric_fragment(DRColorSpaceRef source, DRColorSpaceRef destination)
{
    const ColorSpaceBody *s = space_body(source), *d = space_body(destination);
    std::vector<DRColorCodeStep> steps;
    try {
        append_curves(steps, decoding_curve(s->profile), s->components);
        if (s->components != d->components)
            steps.push_back(matrix_step(s->components, d->components));
        append_curves(steps, encoding_curve(d->profile), d->components);
    } catch (const std::bad_alloc &) {
        // Growing the vector may throw, and the exported caller has no handler of its own.
        dr::note_refusal();
        return nullptr;
    }

    // Header and steps share one block, `steps` pointing just past the header, so a single free
    // releases both. A copy of the header alone would still point into this block.
    const size_t size = sizeof(DRColorCodeFragment) + steps.size() * sizeof(DRColorCodeStep);
    auto *fragment = static_cast<DRColorCodeFragment *>(std::calloc(1, size));
    if (fragment == nullptr) {
        dr::note_refusal();
        return nullptr;
    }
    auto *stored = reinterpret_cast<DRColorCodeStep *>(fragment + 1);
    std::memcpy(stored, steps.data(), steps.size() * sizeof(DRColorCodeStep));
    fragment->step_count = uint32_t(steps.size());
    fragment->steps = stored;
    return fragment;
}

uint8_t to_byte(float v)
{
    // Written as a negation so that NaN also gives 0.
    if (!(v > 0))
        return 0;
    if (v >= 1)
        return 255;
    // Rounds to nearest, halves upwards: 0.5 gives 127.5, stored as 128.
    return uint8_t(std::lround(v * 255.0f));
}

// Samples the conversion on a cube of side³ colours laid out in an n by n image, red varying
// fastest, then green, then blue. Pixels beyond the cube stay zero from calloc: n = 3 has 9
// pixels, holds a cube of side 2 and leaves one over.
DRColorCodeFragment *lookup_fragment(DRColorSpaceRef source, DRColorSpaceRef destination, uint32_t n)
{
    if (n < 2 || n > 4096)
        return nullptr;
    const uint64_t pixels = uint64_t(n) * n;
    uint32_t side = 1;
    // Finds the largest cube that fits, in 64-bit arithmetic. For n = 64 there are 4096 pixels,
    // and the loop stops at 16 because 17³ is 4913.
    while (uint64_t(side + 1) * (side + 1) * (side + 1) <= pixels)
        ++side;
    // A side of 1, which n = 2 gives, would make the divisions by side - 1 below divide by zero.
    if (side < 2)
        return nullptr;
    const size_t size = sizeof(DRColorCodeFragment) + pixels * 4;
    auto *fragment = static_cast<DRColorCodeFragment *>(std::calloc(1, size));
    if (fragment == nullptr) {
        dr::note_refusal();
        return nullptr;
    }
    auto *out = reinterpret_cast<uint8_t *>(fragment + 1);
    const size_t in_components = space_body(source)->components;
    const size_t out_components = space_body(destination)->components;
    const uint64_t cube = uint64_t(side) * side * side;
    for (uint64_t i = 0; i < cube; ++i) {
        // Splits the index into grid coordinates scaled to 0..1. With side 16, i = 273 is 1 + 16 +
        // 256, so each coordinate is 1/15.
        const float rgb[3] = {float(i % side) / float(side - 1), float(i / side % side) / float(side - 1),
                              float(i / side / side) / float(side - 1)};
        float converted[3] = {0, 0, 0};
        // The result can be ignored: DRColorTransformCreateCodeFragment has already checked both
        // spaces.
        convert_components(source, destination, rgb, converted);
        if (out_components == 1)
            converted[1] = converted[2] = converted[0];
        (void)in_components; // a gray source reads the red coordinate
        // Bytes go out blue, green, red, alpha, with alpha opaque.
        uint8_t *p = out + i * 4;
        p[0] = to_byte(converted[2]);
        p[1] = to_byte(converted[1]);
        p[2] = to_byte(converted[0]);
        p[3] = 255;
    }
    // Kind 1 marks a table; parametric fragments keep the 0 from calloc. The pixels lie in the
    // fragment's own block, like the steps of the other kind.
    fragment->kind = 1;
    fragment->lookup_size = n;
    fragment->lookup_pixels = reinterpret_cast<const uint32_t *>(out);
    return fragment;
}

} // namespace

// Two missing spaces count as the same, one missing space does not.
bool same_encoding(DRColorSpaceRef from, DRColorSpaceRef to)
{
    if (from == nullptr || to == nullptr)
        return from == to;
    return space_body(from)->profile == space_body(to)->profile;
}

// Decodes to linear light, changes the number of channels there, then encodes. `out` needs room
// for the destination's components and is not written on failure.
bool convert_components(DRColorSpaceRef from, DRColorSpaceRef to, const float *in, float *out)
{
    if (!convertible(from) || !convertible(to) || in == nullptr || out == nullptr)
        return false;
    const ColorSpaceBody *s = space_body(from), *d = space_body(to);
    if (s->profile == d->profile) {
        // Equal profiles skip the curves, so values pass bit for bit and unclamped; memmove lets
        // `in` and `out` overlap.
        std::memmove(out, in, d->components * sizeof(float));
        return true;
    }
    const Curve decode = decoding_curve(s->profile), encode = encoding_curve(d->profile);
    float linear[3];
    for (size_t i = 0; i < s->components; ++i)
        linear[i] = decode.apply(in[i]);
    // The weights add up to 1, so white stays white: linear (1, 1, 1) gives 1, while pure red
    // gives 0.2126 before encoding.
    if (s->components == 1 && d->components == 3)
        linear[1] = linear[2] = linear[0];
    else if (s->components == 3 && d->components == 1)
        linear[0] = luminance[0] * linear[0] + luminance[1] * linear[1] + luminance[2] * linear[2];
    for (size_t i = 0; i < d->components; ++i)
        out[i] = encode.apply(linear[i]);
    return true;
}

} // namespace dr

using namespace dr;

extern "C" {

DR_EXPORT DRTypeID DRColorTransformGetTypeID(void)
{
    return type_id(transform_class);
}

// The dictionary is ignored. Null comes back for a missing or pattern destination as well as for
// lack of memory.
DR_EXPORT DRColorTransformRef DRColorTransformCreate(DRColorSpaceRef destination, OBDictionaryRef)
{
    if (!convertible(destination))
        return nullptr;
    auto transform = create<DRColorTransformRef, TransformBody>(transform_class);
    // Retained only once the instance exists, so a failed creation leaves no stray reference.
    if (transform != nullptr)
        body<TransformBody>(transform)->destination = DRColorSpaceRetain(destination);
    return transform;
}

DR_EXPORT DRColorTransformRef DRColorTransformRetain(DRColorTransformRef transform)
{
    return static_cast<DRColorTransformRef>(const_cast<void *>(retain(transform)));
}

DR_EXPORT void DRColorTransformRelease(DRColorTransformRef transform)
{
    release(transform);
}

// The space is borrowed: no reference is added, and the transform keeps it alive.
DR_EXPORT DRColorSpaceRef DRColorTransformGetColorSpace(DRColorTransformRef transform)
{
    return transform == nullptr ? nullptr : body<TransformBody>(transform)->destination;
}

DR_EXPORT bool DRColorTransformConvertColorComponents(DRColorTransformRef transform, DRColorSpaceRef source, int32_t,
                                                      const DRFloat *in, DRFloat *out)
{
    if (transform == nullptr || out == nullptr)
        return false;
    // `source` and `in` are checked inside convert_components; on failure `out` keeps its old
    // contents.
    float converted[3];
    if (!convert_components(source, body<TransformBody>(transform)->destination, in, converted))
        return false;
    std::memcpy(out, converted, DRColorSpaceGetNumberOfComponents(body<TransformBody>(transform)->destination) * sizeof(float));
    return true;
}

// False also covers a null transform and a null or pattern source, so it does not by itself mean
// the colours pass unchanged.
DR_EXPORT bool DRColorTransformConvertNeedsCMS(DRColorTransformRef transform, DRColorSpaceRef source, int32_t)
{
    if (transform == nullptr || !convertible(source))
        return false;
    return !same_encoding(source, body<TransformBody>(transform)->destination);
}

// Null can mean that no conversion is needed, that an argument is unusable or that memory ran out.
// `lookup_size` matters only when `parametric` is false. The caller frees the result with
// DRColorCodeFragmentRelease.
DR_EXPORT DRColorCodeFragment *DRColorTransformCreateCodeFragment(DRColorTransformRef transform, DRColorSpaceRef source,
                                                                 int32_t intent, bool parametric, uint32_t,
                                                                 uint32_t lookup_size)
{
    if (!DRColorTransformConvertNeedsCMS(transform, source, intent))
        return nullptr;
    DRColorSpaceRef destination = body<TransformBody>(transform)->destination;
    DRColorCodeFragment *fragment =
        parametric ? parametric_fragment(source, destination) : lookup_fragment(source, destination, lookup_size);
    if (fragment != nullptr) {
        fragment->magic = 0x66726167; // 'frag'
        fragment->source_type = uint32_t(space_body(source)->type);
        fragment->destination_type = uint32_t(space_body(destination)->type);
    }
    return fragment;
}

// One free is enough, since steps or pixels share the fragment's block.
DR_EXPORT void DRColorCodeFragmentRelease(DRColorCodeFragment *fragment)
{
    std::free(fragment);
}

}
