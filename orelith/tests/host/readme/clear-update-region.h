/* Clears what the update will redraw (call it after the update's last region change, right
   before TNRenderOGLRender): on the Direct3D 9 back end the device's target, else the host's
   32-bit pixels. The region is in layer space, y upwards: with the feature flags clear the first
   row of a frame is y = height - 1 (with kTNRenderFeatureTopDown the row is y itself). */
static void clear_update_region(TNRenderUpdateRef update, IDirect3DDevice9 *device, uint32_t *pixels, int width,
                                int height)
{
    const DRRect view = DRRectMake(0, 0, width, height);
    DRSRegionRef damage = TNRenderUpdateCopyRegion(update);
    DRSRegionRef region = DRSIntersectRegionWithRect(damage, &view);   /* damage may reach outside */
    DRSRegionEnumeratorRef rects = DRSRegionEnumerator(region);
    for (const DRRect *r; (r = DRSNextRect(rects)) != NULL;) {
        const int x1 = (int)r->origin.x, x2 = (int)(r->origin.x + r->size.width);
        const int y1 = height - (int)(r->origin.y + r->size.height), y2 = height - (int)r->origin.y;
        if (device) {
            const x_d3d9_rect rect = {x1, y1, x2, y2};
            x_d3d9_gl_device_clear(device, 1, &rect, 0);   /* transparent black */
        } else {
            for (int y = y1; y < y2; ++y)
                memset(&pixels[(size_t)y * (size_t)width + (size_t)x1], 0, (size_t)(x2 - x1) * 4);
        }
    }
    DRSReleaseRegionEnumerator(rects);
    DRSReleaseRegion(region);
    DRSReleaseRegion(damage);
}
