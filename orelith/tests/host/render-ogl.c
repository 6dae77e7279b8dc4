/* Renderers as a host drives them: the software back end from the exported callbacks record, its
   destination, flags and frames, in plain C against the public headers. */
#include <Orelith/TNDebug.h>
#include <Orelith/TNRender.h>
#include <Orelith/TNRenderOGL.h>
#include <Orelith/TNRenderUpdate.h>

#include <stdbool.h>
#include <stdint.h>
#include <string.h>

#include "host-check.h"

int main(void)
{
    TNRenderOGLRef renderer = TNRenderOGLNew(&kTNRenderSoftwareCallbacks, NULL, kTNRenderFeatureTopDown);
    CHECK(renderer != NULL);
    if (renderer == NULL)
        return host_check_status();
    CHECK(TNRenderOGLGetFeatureFlags(renderer) == kTNRenderFeatureTopDown);
    CHECK(TNRenderOGLGetGLContext(renderer) == NULL);

    uint32_t pixels[64 * 64];
    memset(pixels, 0x5a, sizeof(pixels));
    CHECK(!TNRenderSoftwareSetDestination(renderer, pixels, 64 * 4, 24, NULL, 0, 0, 0, 64, 64));
    CHECK(TNRenderSoftwareSetDestination(renderer, pixels, 64 * 4, 32, NULL, 0, 0, 0, 64, 64));

    /* Frames without layers draw nothing, but count. */
    DRRect bounds = {{0, 0}, {64, 64}};
    const int32_t frames = TNGetFrameCounter();
    for (int i = 0; i < 2; ++i) {
        TNRenderUpdateRef update = TNRenderUpdateBegin(NULL, 0, 0.0, NULL, 0, &bounds);
        TNRenderUpdateSetRect(update, &bounds);
        TNRenderOGLPrepareUpdateShape(renderer, update);
        TNRenderOGLRender(renderer, update);
        TNRenderOGLCollect(renderer, update);
        TNRenderUpdateFinish(update);
    }
    CHECK(TNGetFrameCounter() == frames + 2);
    for (int i = 0; i < 64 * 64; ++i)
        CHECK(pixels[i] == 0x5a5a5a5a);

    TNRenderOGLSetFeatureFlags(renderer, kTNRenderFeatureForceLookupTables);
    CHECK(TNRenderOGLGetFeatureFlags(renderer) == kTNRenderFeatureForceLookupTables);
    TNRenderOGLPurge(renderer);
    TNRenderOGLCollect(renderer, NULL);
    TNRenderOGLDestroy(renderer);

    /* Without a Direct3D 9 device layer the other back end gives no renderer. */
    CHECK(TNRenderOGLNew(&kTNRenderDX9Callbacks, NULL, 0) == NULL);
    return host_check_status();
}
