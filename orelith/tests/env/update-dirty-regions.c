/* With TN_DISABLE_DIRTY_REGIONS set an update starts with its whole bounds to redraw, unless the
   bounds are empty. */
#include <Orelith/TNRenderUpdate.h>
#include <Dravia/DRRegion.h>

#include "host-check.h"

int main(void)
{
    DRRect bounds = {{0.5f, 0}, {20, 10}};
    TNRenderUpdateRef update = TNRenderUpdateBegin(NULL, 0, 0, NULL, 0, &bounds);
    DRSRegionRef region = TNRenderUpdateCopyRegion(update);
    DRRect whole = {{0, 0}, {21, 10}};
    DRSRegionRef expected = DRSNewRegionWithRect(&whole);
    CHECK(region && DRSEqualRegions(region, expected));
    DRSReleaseRegion(expected);
    DRSReleaseRegion(region);
    TNRenderUpdateFinish(update);

    DRRect empty = {{3, 3}, {0, 10}};
    update = TNRenderUpdateBegin(NULL, 0, 0, NULL, 0, &empty);
    region = TNRenderUpdateCopyRegion(update);
    CHECK(region && DRSRegionIsEmpty(region));
    DRSReleaseRegion(region);
    TNRenderUpdateFinish(update);
    return host_check_status();
}
