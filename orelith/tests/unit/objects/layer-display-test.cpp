// Layers that draw their own contents: the display pass draws into a backing store that becomes the
// layer's contents, and the conversion hands the renderer the store's own pixels.

#include "objects/backing-store.h"
#include "objects/context-object.h"
#include "objects/layer-object.h"
#include "render/context/context.h"
#include "render/images/image.h"
#include "render/layers/layer.h"
#include "render/images/shared-memory.h"

#include <Orelith/TNXContext.h>
#include <Orelith/TNXLayer.h>
#include <Orelith/TNXLayerAppearance.h>

#include <gtest/gtest.h>


using namespace TN;

namespace {

int drawn;   // display calls

void fill_green(TNXLayerRef, DRContextRef context)
{
    ++drawn;
    DRContextSetRGBFillColor(context, 0, 1, 0, 1);
    DRContextFillRect(context, DRRectMake(0, 0, 1000, 1000));
}

TEST(LayerDisplay, ADisplayedLayerShowsItsStoresOwnPixels)
{
    drawn = 0;
    TNXContextRef context = TNXContextCreate(nullptr);
    TNXLayerRef layer = TNXLayerCreate(nullptr);
    TNXLayerSetBounds(layer, DRRectMake(0, 0, 8, 6));
    TNXLayerSetDisplayCallback(layer, fill_green);
    TNXContextSetLayer(context, layer);
    TNXLayerSetNeedsDisplay(layer, nullptr);
    TNXContextFlush(context);

    ASSERT_EQ(drawn, 1);
    auto *store = static_cast<TNBackingStore *>(const_cast<void *>(TNXLayerGetContents(layer)));
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(OBGetTypeID(store), TNBackingStoreGetTypeID());
    EXPECT_EQ(store->base._references, 1u);   // only the layer holds it
    auto *committed = static_cast<Render::Layer *>(context->render_context->lookup_object(layer->id, Render::kTypeLayer));
    ASSERT_NE(committed, nullptr);
    ASSERT_NE(committed->contents(), nullptr);
    ASSERT_EQ(committed->contents()->type(), uint32_t(Render::kTypeImage));
    auto *image = static_cast<Render::Image *>(committed->contents());
    EXPECT_EQ(image->data(), store->front->image()->level_data(0));
    EXPECT_EQ(reinterpret_cast<const uint32_t *>(image->data())[0], 0xff00ff00u);

    // A rectangle redraws only that rectangle (in the layer's bounds, which start at the origin).
    const DRRect rect = DRRectMake(2, 1, 3, 2);
    TNXLayerSetNeedsDisplay(layer, &rect);
    TNXContextFlush(context);
    ASSERT_EQ(drawn, 2);
    DRRect redrawn;
    DRSGetRegionBounds(TNBackingStoreGetUpdateRegion(store), &redrawn);
    EXPECT_EQ(redrawn.origin.x, 2);
    EXPECT_EQ(redrawn.origin.y, 1);
    EXPECT_EQ(redrawn.size.width, 3);
    EXPECT_EQ(redrawn.size.height, 2);
    EXPECT_EQ(TNXLayerGetContents(layer), store);

    OBRelease(layer);
    OBRelease(context);
}

TEST(LayerDisplay, ASizeNoStoreCanHoldDrawsNothingAndStaysPending)
{
    drawn = 0;
    TNXLayerRef layer = TNXLayerCreate(nullptr);
    TNXLayerSetBounds(layer, DRRectMake(0, 0, 70000, 70000));
    TNXLayerSetDisplayCallback(layer, fill_green);
    testing::internal::CaptureStderr();
    TNXLayerDisplay(layer);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Tarnel: failed to allocate 19600000032 bytes\n");
    EXPECT_EQ(drawn, 0);
    auto *store = static_cast<TNBackingStore *>(const_cast<void *>(TNXLayerGetContents(layer)));
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->front, nullptr);
    EXPECT_TRUE(store->state & kBackingStoreInvalid);
    EXPECT_EQ(TNBackingStoreGetRenderImage(store), nullptr);
    // Once the layer has a size a store can hold, the pending redraw happens.
    TNXLayerSetBounds(layer, DRRectMake(0, 0, 7, 7));
    TNXLayerDisplay(layer);
    EXPECT_EQ(drawn, 1);
    EXPECT_NE(store->front, nullptr);
    OBRelease(layer);
}

} // namespace
