// Bounding shapes: the union of the rectangles added since the last reset.
#include "region.h"

#include <atomic>
#include <new>

// A reference-counted shape that gathers rectangles into one pixman region. Adding a rectangle
// unions it in, reading the region hands out a copy, and resetting empties it for everyone who
// holds the shape. Only the count is atomic, so callers must order their own changes to the
// region.
struct DRSBoundingShape
{
    std::atomic<int32_t> count{1};
    pixman_region32_t region;
};

extern "C" {

DR_EXPORT DRSBoundingShapeRef DRSBoundingShapeCreate(void)
{
    auto *shape = new (std::nothrow) DRSBoundingShape;
    if (shape != nullptr)
        pixman_region32_init(&shape->region);
    return shape;
}

DR_EXPORT void DRSBoundingShapeAddRect(DRSBoundingShapeRef shape, const DRRect *rect)
{
    pixman_box32_t box;
    if (shape == nullptr || rect == nullptr || !dr::enclosing_box(*rect, box))
        return;
    pixman_region32_union_rect(&shape->region, &shape->region, box.x1, box.y1, uint32_t(box.x2 - box.x1),
                               uint32_t(box.y2 - box.y1));
}

DR_EXPORT DRSRegionRef DRSBoundingShapeGetRegion(DRSBoundingShapeRef shape)
{
    if (shape == nullptr)
        return nullptr;
    pixman_region32_t copy;
    pixman_region32_init(&copy);
    // The copy keeps the returned region unaffected by later adds or resets.
    if (!pixman_region32_copy(&copy, &shape->region)) {
        pixman_region32_fini(&copy);
        return nullptr;
    }
    return dr::adopt_region(copy);
}

DR_EXPORT void DRSBoundingShapeReset(DRSBoundingShapeRef shape)
{
    if (shape == nullptr)
        return;
    // The region must be initialised again at once, because later unions and the final release
    // expect a valid one.
    pixman_region32_fini(&shape->region);
    pixman_region32_init(&shape->region);
}

DR_EXPORT DRSBoundingShapeRef DRSBoundingShapeRetain(DRSBoundingShapeRef shape)
{
    if (shape != nullptr)
        shape->count.fetch_add(1, std::memory_order_relaxed);
    return shape;
}

DR_EXPORT void DRSBoundingShapeRelease(DRSBoundingShapeRef shape)
{
    // fetch_sub returns the old count, so 1 means this was the last reference. The acquire-release
    // order makes other threads' earlier writes visible before the shape is destroyed.
    if (shape == nullptr || shape->count.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    pixman_region32_fini(&shape->region);
    delete shape;
}

}
