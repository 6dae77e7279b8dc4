/* A layer's contents, appearance and animations as a host sees them: public headers, plain C. */
#define _GNU_SOURCE
#include <Orelith/TNRender.h>
#include <Orelith/TNXLayer.h>
#include <Dravia/Dravia.h>
#include <Obrion/Obrion.h>

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include "host-capture.h"
#include "host-check.h"

/* Compares exactly, with no tolerance. That suits values which are stored and read back without
   arithmetic, even 0.1f, which has no exact binary form. */
static int same_rect(DRRect a, float x, float y, float w, float h)
{
    return a.origin.x == x && a.origin.y == y && a.size.width == w && a.size.height == h;
}

static void defaults(void)
{
    TNXLayerRef layer = TNXLayerCreate(NULL);
    CHECK(TNXLayerGetContents(layer) == NULL);
    CHECK(!TNXLayerIsOpaque(layer));
    CHECK(TNXLayerGetClearsContext(layer));
    CHECK(same_rect(TNXLayerGetContentsRect(layer), 0, 0, 1, 1));
    CHECK(same_rect(TNXLayerGetContentsCenter(layer), 0, 0, 1, 1));
    CHECK(OBEqual(TNXLayerGetContentsGravity(layer), OBSTR("resize")));
    CHECK(DRAffineTransformIsIdentity(TNXLayerGetContentsTransform(layer)));
    /* The filters are compared by pointer, so the default must be the exported constant itself;
       the gravity above need only be an equal string. */
    CHECK(TNXLayerGetMinificationFilter(layer) == kTNXFilterLinear);
    CHECK(TNXLayerGetMagnificationFilter(layer) == kTNXFilterLinear);
    CHECK(TNXLayerGetMinificationFilterBias(layer) == 0);
    CHECK(!TNXLayerIsHidden(layer));
    CHECK(TNXLayerGetOpacity(layer) == 1.0f);
    CHECK(TNXLayerIsDoubleSided(layer));
    /* The default has all four low bits set, the same bits that round_trips finds kept by the
       setter. */
    CHECK(TNXLayerGetEdgeAntialiasingMask(layer) == 0xf);
    CHECK(TNXLayerGetBackgroundColor(layer) == NULL);
    CHECK(TNXLayerGetCornerRadius(layer) == 0);
    CHECK(TNXLayerGetBorderWidth(layer) == 0);
    CHECK(TNXLayerGetShadowOpacity(layer) == 0);
    DRSize offset = TNXLayerGetShadowOffset(layer);
    CHECK(offset.width == 0 && offset.height == -3);
    CHECK(TNXLayerGetShadowRadius(layer) == 3.0f);
    CHECK(TNXLayerGetName(layer) == NULL);
    CHECK(TNXLayerGetCompositingFilter(layer) == NULL);
    CHECK(TNXLayerGetFilters(layer) == NULL);
    CHECK(TNXLayerGetBackgroundFilters(layer) == NULL);

    /* One shared opaque black for borders and shadows, of every layer. */
    DRColorRef black = TNXLayerGetBorderColor(layer);
    CHECK(black != NULL && black == TNXLayerGetShadowColor(layer));
    /* Three components are read by index, so the shared black must have at least three besides its
       alpha, which is asked for separately. */
    const DRFloat *components = DRColorGetComponents(black);
    CHECK(components[0] == 0 && components[1] == 0 && components[2] == 0 && DRColorGetAlpha(black) == 1);
    TNXLayerRef other = TNXLayerCreate(NULL);
    /* Pointer equality again: an equal black made for each layer would not pass. The getters hand
       out a borrowed reference, so black is not released. */
    CHECK(TNXLayerGetBorderColor(other) == black);
    OBRelease(other);
    OBRelease(layer);
}

static void constants(void)
{
    const struct {
        OBStringRef constant;
        const char *text;
    } names[] = {
        {kTNXGravityCenter, "center"},         {kTNXGravityTop, "top"},
        {kTNXGravityBottom, "bottom"},         {kTNXGravityLeft, "left"},
        {kTNXGravityRight, "right"},           {kTNXGravityTopLeft, "topLeft"},
        {kTNXGravityTopRight, "topRight"},     {kTNXGravityBottomLeft, "bottomLeft"},
        {kTNXGravityBottomRight, "bottomRight"}, {kTNXGravityResize, "resize"},
        {kTNXGravityResizeAspect, "resizeAspect"}, {kTNXGravityResizeAspectFill, "resizeAspectFill"},
        {kTNXFilterLinear, "linear"},          {kTNXFilterNearest, "nearest"},
        {kTNXFilterTrilinear, "trilinear"},    {kTNXFilterLanczos, "lanczos"},
    };
    /* The characters are borrowed from each constant, so there is nothing to free. Comparing the
       text pins the spelling, which hosts may also pass as plain strings, as round_trips does. */
    for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i)
        CHECK(strcmp(OBStringGetCStringPtr(names[i].constant, kOBStringEncodingUTF8), names[i].text) == 0);
}

static void round_trips(void)
{
    TNXLayerRef layer = TNXLayerCreate(NULL);
    TNXLayerSetContentsGravity(layer, OBSTR("bottomRight"));
    CHECK(OBEqual(TNXLayerGetContentsGravity(layer), kTNXGravityBottomRight));
    /* An unknown name is neither stored nor ignored. The gravity was bottomRight just before, so
       reading back center shows that the setter replaced it with a fallback. */
    TNXLayerSetContentsGravity(layer, OBSTR("bogus"));
    CHECK(OBEqual(TNXLayerGetContentsGravity(layer), OBSTR("center")));
    TNXLayerSetContentsGravity(layer, kTNXGravityResizeAspectFill);
    CHECK(OBEqual(TNXLayerGetContentsGravity(layer), OBSTR("resizeAspectFill")));

    /* Only the low four bits are kept: 0x13 is binary 10011, and dropping bit 4 leaves 0011, which
       is 3. */
    TNXLayerSetEdgeAntialiasingMask(layer, 0x13);
    CHECK(TNXLayerGetEdgeAntialiasingMask(layer) == 3);

    TNXLayerSetContentsRect(layer, DRRectMake(0.25f, 0, 0.5f, 1));
    CHECK(same_rect(TNXLayerGetContentsRect(layer), 0.25f, 0, 0.5f, 1));
    TNXLayerSetContentsCenter(layer, DRRectMake(0.1f, 0.1f, 0.8f, 0.8f));
    CHECK(same_rect(TNXLayerGetContentsCenter(layer), 0.1f, 0.1f, 0.8f, 0.8f));
    DRAffineTransform scale = DRAffineTransformMakeScale(2, 3);
    TNXLayerSetContentsTransform(layer, scale);
    CHECK(DRAffineTransformEqualToTransform(TNXLayerGetContentsTransform(layer), scale));
    TNXLayerSetMinificationFilter(layer, kTNXFilterTrilinear);
    CHECK(OBEqual(TNXLayerGetMinificationFilter(layer), OBSTR("trilinear")));
    TNXLayerSetMagnificationFilter(layer, kTNXFilterNearest);
    CHECK(OBEqual(TNXLayerGetMagnificationFilter(layer), OBSTR("nearest")));
    TNXLayerSetMinificationFilterBias(layer, -0.5f);
    CHECK(TNXLayerGetMinificationFilterBias(layer) == -0.5f);

    DRColorRef red = DRColorCreateGenericRGB(1, 0, 0, 1);
    /* Everything is set before anything is read back, so a setter that overwrote a neighbouring
       property would show up in the checks below. */
    TNXLayerSetHidden(layer, true);
    TNXLayerSetOpacity(layer, 0.25f);
    TNXLayerSetDoubleSided(layer, false);
    TNXLayerSetBackgroundColor(layer, red);
    TNXLayerSetBorderColor(layer, red);
    TNXLayerSetShadowColor(layer, red);
    TNXLayerSetCornerRadius(layer, 4);
    TNXLayerSetBorderWidth(layer, 2);
    TNXLayerSetShadowOpacity(layer, 0.5f);
    TNXLayerSetShadowOffset(layer, DRSizeMake(1, 2));
    TNXLayerSetShadowRadius(layer, 6);
    CHECK(TNXLayerIsHidden(layer) && TNXLayerGetOpacity(layer) == 0.25f && !TNXLayerIsDoubleSided(layer));
    /* The colours are compared by pointer: the layer hands back the very object it was given, and
       one object may serve all three properties. */
    CHECK(TNXLayerGetBackgroundColor(layer) == red && TNXLayerGetBorderColor(layer) == red);
    CHECK(TNXLayerGetShadowColor(layer) == red);
    CHECK(TNXLayerGetCornerRadius(layer) == 4 && TNXLayerGetBorderWidth(layer) == 2);
    CHECK(TNXLayerGetShadowOpacity(layer) == 0.5f && TNXLayerGetShadowRadius(layer) == 6);
    CHECK(TNXLayerGetShadowOffset(layer).height == 2);

    /* The name and the filter arrays are copies; the compositing filter is the object itself. */
    OBMutableStringRef name = OBStringCreateMutable(NULL, 0);
    OBStringAppend(name, OBSTR("top"));
    TNXLayerSetName(layer, name);
    /* The host's string now reads "topmost". The layer must still say "top", which holds only if
       the setter took a copy and not a reference to the mutable string. */
    OBStringAppend(name, OBSTR("most"));
    CHECK(OBEqual(TNXLayerGetName(layer), OBSTR("top")));
    OBRelease(name);
    OBMutableArrayRef filters = OBArrayCreateMutable(NULL, 0, &kOBTypeArrayCallBacks);
    /* A colour stands in for a filter, as only the array's count is looked at. One element is
       present when the array is set and a second is added afterwards, so a count of 1 proves the
       copy. */
    OBArrayAppendValue(filters, red);
    TNXLayerSetFilters(layer, filters);
    TNXLayerSetBackgroundFilters(layer, filters);
    OBArrayAppendValue(filters, red);
    CHECK(OBArrayGetCount(TNXLayerGetFilters(layer)) == 1);
    CHECK(OBArrayGetCount(TNXLayerGetBackgroundFilters(layer)) == 1);
    OBRelease(filters);
    TNXLayerSetCompositingFilter(layer, red);
    CHECK(TNXLayerGetCompositingFilter(layer) == red);

    OBRelease(layer);
    /* The test keeps its own reference until after the layer is gone, so the pointer comparisons
       above never depend on what the layer retains. */
    OBRelease(red);
}

/* Counts calls of the display callback below; display() expects none for a layer with no whole
   unit of width. */
static int drawn;

static void draw(TNXLayerRef layer, DRContextRef context)
{
    (void)layer;
    (void)context;
    ++drawn;
}

static void display(void)
{
    DRColorRef red = DRColorCreateGenericRGB(1, 0, 0, 1);
    TNXLayerRef layer = TNXLayerCreate(NULL);
    TNXLayerSetDisplayCallback(layer, draw);
    TNXLayerSetContents(layer, red);
    CHECK(TNXLayerGetContents(layer) == red);
    /* The width of 0.9 is less than one whole unit, however tall the layer is. Displaying then
       drops the old contents and does not call the callback. */
    TNXLayerSetBounds(layer, DRRectMake(0, 0, 0.9f, 100));
    TNXLayerSetNeedsDisplay(layer, NULL);
    TNXLayerDisplay(layer);
    CHECK(TNXLayerGetContents(layer) == NULL);
    CHECK(drawn == 0);
    /* The contents are put back first, otherwise the NULL left by the display above would satisfy
       the next check by itself. */
    TNXLayerSetContents(layer, red);
    /* Every ordered comparison with NaN is false, so a size test written as width < 1 would let
       this through. It must end like the narrow layer, with no contents. */
    TNXLayerSetBounds(layer, DRRectMake(0, 0, NAN, 100));
    TNXLayerDisplay(layer);
    CHECK(TNXLayerGetContents(layer) == NULL);
    OBRelease(layer);
    OBRelease(red);
}

/* Both removals run on a layer that was never put in a context. They must return normally and each
   write one diagnostic line. */
static void animations(void)
{
    TNXLayerRef layer = TNXLayerCreate(NULL);
    capture_begin();
    TNXLayerRemoveAnimation(layer, OBSTR("opacity"));
    TNXLayerRemoveAllAnimations(layer);
    /* CHECK evaluates its condition once, so capture_end runs once. It restores stderr before the
       comparison, which lets a failure message reach the real stream. Both lines must come in call
       order with nothing else around them. */
    CHECK(strcmp(capture_end(), "TNXLayerRemoveAnimation: layer is not visible.\n"
                                "TNXLayerRemoveAllAnimations: layer is not visible.\n") == 0);
    OBRelease(layer);
}

int main(void)
{
    defaults();
    constants();
    round_trips();
    display();
    animations();

    /* A new render context has no bounds region yet, so the copy is NULL and there is nothing to
       release. The context ends with its own destroy call, not OBRelease. */
    TNRenderContextRef context = TNRenderContextNew(NULL);
    CHECK(TNRenderContextCopyBoundsRegion(context) == NULL);
    TNRenderContextDestroy(context);
    return host_check_status();
}
