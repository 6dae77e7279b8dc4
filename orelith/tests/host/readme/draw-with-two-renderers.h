/* One context drawn by two renderers, each with an update of its own. Adding the context to an
   update moves the context's damage into that update, so the second update would find nothing
   to redraw: it gets a copy of the first update's region. */
static void draw_with_two_renderers(TNRenderOGLRef first, TNRenderOGLRef second, TNRenderContextRef context,
                                    double time, const DRRect *view)
{
    TNRenderContextLock(context);
    TNRenderUpdateRef update = TNRenderUpdateBegin(NULL, 0, time, NULL, 0, view);
    TNRenderUpdateAddContext(update, context);
    DRSRegionRef damage = TNRenderUpdateCopyRegion(update);
    TNRenderOGLPrepareUpdateShape(first, update);
    TNRenderOGLRender(first, update);
    TNRenderUpdateFinish(update);

    update = TNRenderUpdateBegin(NULL, 0, time, NULL, 0, view);
    TNRenderUpdateAddContext(update, context);   /* the same layers, no damage left */
    TNRenderUpdateAddRegion(update, damage);
    DRSReleaseRegion(damage);
    TNRenderOGLPrepareUpdateShape(second, update);
    TNRenderOGLRender(second, update);
    TNRenderUpdateFinish(update);
    TNRenderContextUnlock(context);
}
