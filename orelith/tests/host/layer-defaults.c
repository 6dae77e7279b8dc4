/* What a new layer answers, and properties read back as set: public headers, plain C. */
#include <Orelith/TNXLayer.h>
#include <Obrion/OBString.h>

#include <math.h>
#include <string.h>

#include "host-check.h"

/* Checks a layer's property accessors in two passes, each on layers of its own. defaults() reads a
   layer before anything has been set on it, and round_trips() writes values and reads them back,
   looking also at a neighbouring property that must not move. is_identity() takes the getter as a
   function pointer, so one helper serves both the transform and the sublayer transform. */
static int is_identity(TNXLayerRef layer, void (*get)(TNXLayerRef, TNTransform3D *))
{
    TNTransform3D transform;
    /* Filled with nonzero bytes first, so a getter that writes nothing cannot pass for one that
       answers identity. */
    memset(&transform, 0x7f, sizeof transform);
    get(layer, &transform);
    return TNTransform3DIsIdentity(transform);
}

static void defaults(void)
{
    TNXLayerRef layer = TNXLayerCreate(NULL);
    CHECK(TNXLayerGetClass(layer) == kTNXLayer);
    CHECK(TNXLayerGetContext(layer) == NULL);
    CHECK(!TNXLayerHasBeenCommitted(layer));
    CHECK(TNXLayerGetSuperlayer(layer) == NULL);
    /* No sublayers reads as NULL, not as an empty array, so a host has to test for it before
       counting. */
    CHECK(TNXLayerGetSublayers(layer) == NULL);
    CHECK(TNXLayerGetMask(layer) == NULL);
    CHECK(TNXLayerGetUserData(layer) == NULL);

    CHECK(DRRectEqualToRect(TNXLayerGetBounds(layer), DRRectZero));
    DRPoint position = TNXLayerGetPosition(layer);
    CHECK(position.x == 0 && position.y == 0);
    CHECK(TNXLayerGetZPosition(layer) == 0);
    DRPoint anchor = TNXLayerGetAnchorPoint(layer);
    CHECK(anchor.x == 0.5f && anchor.y == 0.5f);
    CHECK(TNXLayerGetAnchorPointZ(layer) == 0);
    CHECK(is_identity(layer, TNXLayerGetTransform));
    CHECK(is_identity(layer, TNXLayerGetSublayerTransform));
    CHECK(!TNXLayerIsGeometryFlipped(layer));
    CHECK(!TNXLayerGetMasksToBounds(layer));
    /* Sorting is the flag that starts on; flipping and masking start off. */
    CHECK(TNXLayerGetSortsSublayers(layer));

    CHECK(TNXLayerGetBeginTime(layer) == 0);
    /* Unset, the duration is infinite, while the repeat count and repeat duration start at 0. */
    CHECK(TNXLayerGetDuration(layer) == HUGE_VAL);
    CHECK(TNXLayerGetSpeed(layer) == 1.0f);
    CHECK(TNXLayerGetTimeOffset(layer) == 0);
    CHECK(TNXLayerGetRepeatCount(layer) == 0);
    CHECK(TNXLayerGetRepeatDuration(layer) == 0);
    CHECK(!TNXLayerGetAutoreverses(layer));
    CHECK(TNXLayerGetFillMode(layer) == NULL);
    /* With no layout callback the call answers 0; round_trips() gets 42 from the same call once
       one is set. */
    CHECK(TNXLayerLayoutSublayers(layer) == 0);
    OBRelease(layer);

    TNXLayerRef transform_layer = TNXLayerCreate(OBSTR("kTNXTransformLayer"));
    CHECK(TNXLayerGetClass(transform_layer) == kTNXTransformLayer);
    OBRelease(transform_layer);
    /* An unrecognised class name still yields a layer, of the plain class, rather than NULL. */
    TNXLayerRef unknown = TNXLayerCreate(OBSTR("kTNXSomethingElse"));
    CHECK(TNXLayerGetClass(unknown) == kTNXLayer);
    OBRelease(unknown);
}

/* Answers something other than the 0 of a layer without a callback, so seeing 42 proves both that
   the callback ran and that its result is passed on. */
static int32_t layout_result(TNXLayerRef layer)
{
    (void)layer;
    return 42;
}

static void round_trips(void)
{
    TNXLayerRef layer = TNXLayerCreate(NULL);
    const DRRect bounds = {{1, 2}, {30, 40}};
    TNXLayerSetBounds(layer, bounds);
    CHECK(DRRectEqualToRect(TNXLayerGetBounds(layer), bounds));
    TNXLayerSetPosition(layer, (DRPoint){5, 6});
    CHECK(TNXLayerGetPosition(layer).y == 6);
    TNXLayerSetZPosition(layer, -3);
    CHECK(TNXLayerGetZPosition(layer) == -3);
    TNXLayerSetAnchorPointZ(layer, 7);
    CHECK(TNXLayerGetAnchorPointZ(layer) == 7);
    /* Only the z part has been set so far, so x must still have its default of 0.5. */
    CHECK(TNXLayerGetAnchorPoint(layer).x == 0.5f);
    TNXLayerSetAnchorPoint(layer, (DRPoint){0, 1});
    CHECK(TNXLayerGetAnchorPoint(layer).y == 1);
    TNTransform3D rotation = TNTransform3DMakeRotation(1.0f, 0, 0, 1), read;
    TNXLayerSetTransform(layer, rotation);
    TNXLayerGetTransform(layer, &read);
    CHECK(TNTransform3DEqualToTransform(read, rotation));
    /* The two transforms are stored apart: setting one leaves the other at identity. */
    CHECK(is_identity(layer, TNXLayerGetSublayerTransform));
    TNXLayerSetSublayerTransform(layer, rotation);
    TNXLayerGetSublayerTransform(layer, &read);
    CHECK(TNTransform3DEqualToTransform(read, rotation));
    /* Each flag is given the opposite of its default, so a setter that does nothing is noticed. */
    TNXLayerSetGeometryFlipped(layer, true);
    TNXLayerSetMasksToBounds(layer, true);
    TNXLayerSetSortsSublayers(layer, false);
    CHECK(TNXLayerIsGeometryFlipped(layer) && TNXLayerGetMasksToBounds(layer) && !TNXLayerGetSortsSublayers(layer));

    /* The fractions here are exact in binary, so == is a fair comparison. The negative offset and
       the fractional repeat count must come back unrounded and unclamped. */
    TNXLayerSetBeginTime(layer, 1.5);
    TNXLayerSetDuration(layer, 2.25);
    TNXLayerSetSpeed(layer, 0.5f);
    TNXLayerSetTimeOffset(layer, -1);
    TNXLayerSetRepeatCount(layer, 2.5f);
    TNXLayerSetRepeatDuration(layer, 9);
    TNXLayerSetAutoreverses(layer, true);
    CHECK(TNXLayerGetBeginTime(layer) == 1.5 && TNXLayerGetDuration(layer) == 2.25);
    CHECK(TNXLayerGetSpeed(layer) == 0.5f && TNXLayerGetTimeOffset(layer) == -1);
    CHECK(TNXLayerGetRepeatCount(layer) == 2.5f && TNXLayerGetRepeatDuration(layer) == 9);
    CHECK(TNXLayerGetAutoreverses(layer));

    /* The fill mode is an immutable copy: the host's string may change afterwards. */
    OBMutableStringRef mode = OBStringCreateMutable(NULL, 0);
    OBStringAppend(mode, OBSTR("back"));
    TNXLayerSetFillMode(layer, mode);
    /* The host's string now reads "backwards"; the layer must still answer "back". */
    OBStringAppend(mode, OBSTR("wards"));
    CHECK(OBEqual(TNXLayerGetFillMode(layer), OBSTR("back")));
    TNXLayerSetFillMode(layer, kTNXFillModeForwards);
    CHECK(OBEqual(TNXLayerGetFillMode(layer), OBSTR("forwards")));
    OBRelease(mode);
    CHECK(OBEqual(kTNXFillModeBackwards, OBSTR("backwards")) && OBEqual(kTNXFillModeRemoved, OBSTR("removed")));
    CHECK(OBEqual(kTNXFillModeBoth, OBSTR("both")));

    TNXLayerSetLayoutCallback(layer, layout_result);
    CHECK(TNXLayerLayoutSublayers(layer) == 42);
    TNXLayerSetNeedsLayout(layer);
    OBRelease(layer);
}

int main(void)
{
    defaults();
    round_trips();
    return host_check_status();
}
