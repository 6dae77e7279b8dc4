/* The interface classes as a host sees them: public headers, liborelith and libobrion, plain C. */
#include <Orelith/TNXLayer.h>
#include <Obrion/OBString.h>

#include <stdio.h>
#include <string.h>

#include "host-check.h"

/* Returns the outcome instead of checking it here, so that a failure is reported at the caller's
   line. A missing description, or one that does not fit the buffer with its NUL, counts as a
   mismatch. */
static int describes_as(OBTypeRef object, const char *expected)
{
    char buffer[128] = "";
    OBStringRef text = OBCopyDescription(object);
    int same = text && OBStringGetCString(text, buffer, sizeof buffer, kOBStringEncodingUTF8) &&
               strcmp(buffer, expected) == 0;
    OBRelease(text);
    return same;
}

int main(void)
{
    /* Asked before any layer exists. */
    const OBTypeID layer_type = TNXLayerGetTypeID();
    CHECK(layer_type != kOBNotATypeID);

    TNXLayerRef layer = TNXLayerCreate(NULL);
    TNXLayerRef other = TNXLayerCreate(kTNXLayer);
    CHECK(OBGetTypeID(layer) == layer_type);
    /* The same ID as before the first layer was created: creating one must not register the class
       anew. */
    CHECK(TNXLayerGetTypeID() == layer_type);

    const OBTypeID ids[] = {layer_type,           TNXAnimationGetTypeID(),      TNXContextGetTypeID(),
                            TNXFilterGetTypeID(), TNXTimingFunctionGetTypeID(), TNXValueFunctionGetTypeID(),
                            TNXVectorGetTypeID()};
    /* The bound 7 must follow the length of ids. Comparing each entry with the earlier ones alone
       covers every pair once, 21 in all. */
    for (int i = 0; i < 7; ++i) {
        CHECK(ids[i] != kOBNotATypeID);
        for (int j = 0; j < i; ++j)
            CHECK(ids[i] != ids[j]);
    }

    char expected[64];
    snprintf(expected, sizeof expected, "<TNXLayer %p>", (void *)layer);
    CHECK(describes_as(layer, expected));

    /* Layers are equal only to themselves. */
    CHECK(OBEqual(layer, layer));
    /* Both were created with nothing set on them, so a comparison by property values would wrongly
       call them equal. */
    CHECK(!OBEqual(layer, other));

    /* User data is the host's and outlives property changes. */
    int marker = 0;
    CHECK(TNXLayerGetUserData(layer) == NULL);
    /* Only the address of marker is compared, never its content. The setters that follow touch
       geometry, timing and the layer tree, and none may disturb the pointer. */
    TNXLayerSetUserData(layer, &marker);
    TNXLayerSetBounds(layer, (DRRect){{0, 0}, {10, 10}});
    TNXLayerSetDuration(layer, 3);
    TNXLayerInsertSublayer(other, layer, 0);
    TNXLayerSetFillMode(layer, kTNXFillModeBoth);
    CHECK(TNXLayerGetUserData(layer) == &marker);

    OBRelease(layer);
    OBRelease(other);
    return host_check_status();
}
