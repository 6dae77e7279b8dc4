// Image patterns. Observers of the pattern notification centre hear of a pattern before it goes.
#include "pattern.h"

#include "image.h"
#include "notification-center.h"

namespace dr {

namespace {

// Wraps an image as a tiling pattern whose geometry is fixed at creation and then only read
// through the getters. The pattern holds its own reference to the image from creation until this
// finalizer. The order here matters: observers are notified while the body and image are still
// whole, then the image is released, and the body is destroyed last.
void pattern_finalize(const void *object)
{
    post_notification(DRPatternNotificationCenter(), kDRPatternWillDeallocate, object);
    DRImageRelease(body<PatternBody>(object)->image);
    destroy<PatternBody>(object);
}

const Class pattern_class = {"DRPattern", pattern_finalize, nullptr, nullptr};

} // namespace

PatternBody *pattern_body(DRPatternRef pattern)
{
    return body<PatternBody>(pattern);
}

} // namespace dr

using namespace dr;

extern "C" {

DR_EXPORT DRTypeID DRPatternGetTypeID(void)
{
    return type_id(pattern_class);
}

DR_EXPORT DRPatternRef DRPatternCreateWithImage(DRImageRef image)
{
    if (image == nullptr || DRImageIsMask(image))
        return nullptr;
    auto pattern = create<DRPatternRef, PatternBody>(pattern_class);
    if (pattern == nullptr)
        return nullptr;
    PatternBody *p = pattern_body(pattern);
    // The cell and the step are both the image's size in pixels, so tiles meet without gaps: a 64
    // by 32 image repeats every 64 across and 32 down.
    const DRFloat w = DRFloat(DRImageGetWidth(image)), h = DRFloat(DRImageGetHeight(image));
    // Retained only once the pattern exists, so the early returns have nothing to undo.
    p->image = DRImageRetain(image);
    p->bounds = DRRectMake(0, 0, w, h);
    p->step = DRSizeMake(w, h);
    p->matrix = DRAffineTransformIdentity;
    // Opacity follows the declared alpha info, not the pixels: an image with an alpha channel
    // counts as not opaque even if every pixel is solid.
    const uint32_t alpha = DRImageGetAlphaInfo(image);
    p->opaque = alpha == kDRImageAlphaNone || alpha == kDRImageAlphaNoneSkipFirst || alpha == kDRImageAlphaNoneSkipLast;
    return pattern;
}

DR_EXPORT DRPatternRef DRPatternRetain(DRPatternRef pattern)
{
    return static_cast<DRPatternRef>(const_cast<void *>(retain(pattern)));
}

DR_EXPORT void DRPatternRelease(DRPatternRef pattern)
{
    release(pattern);
}

DR_EXPORT int32_t DRPatternGetType(DRPatternRef pattern)
{
    return pattern == nullptr ? -1 : kDRPatternTypeTiling;
}

DR_EXPORT int32_t DRPatternGetTiling(DRPatternRef pattern)
{
    return pattern == nullptr ? -1 : kDRPatternTilingNoDistortion;
}

DR_EXPORT DRSize DRPatternGetStep(DRPatternRef pattern)
{
    return pattern == nullptr ? DRSizeZero : pattern_body(pattern)->step;
}

DR_EXPORT DRAffineTransform DRPatternGetMatrix(DRPatternRef pattern)
{
    return pattern == nullptr ? DRAffineTransformIdentity : pattern_body(pattern)->matrix;
}

DR_EXPORT DRRect DRPatternGetBounds(DRPatternRef pattern)
{
    return pattern == nullptr ? DRRectNull : pattern_body(pattern)->bounds;
}

// The image is returned without a new reference; a caller that needs it beyond the pattern's life
// must retain it.
DR_EXPORT DRImageRef DRPatternGetImage(DRPatternRef pattern)
{
    return pattern == nullptr ? nullptr : pattern_body(pattern)->image;
}

DR_EXPORT bool DRPatternIsOpaque(DRPatternRef pattern)
{
    return pattern != nullptr && pattern_body(pattern)->opaque;
}

// Masks are refused at creation, so every pattern that exists is coloured.
DR_EXPORT bool DRPatternIsColored(DRPatternRef pattern)
{
    return pattern != nullptr;
}

}
