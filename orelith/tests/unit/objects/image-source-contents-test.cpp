// Image queues and image providers as layer contents: the flush commits them to no contents.

#include "objects/context-object.h"
#include "objects/layer-object.h"
#include "render/context/context.h"
#include "render/layers/layer.h"

#include <Orelith/TNImageProvider.h>
#include <Orelith/TNImageQueue.h>
#include <Orelith/TNXContext.h>
#include <Orelith/TNXLayer.h>
#include <Orelith/TNXLayerAppearance.h>

#include <gtest/gtest.h>

using namespace TN;

namespace {

TEST(ImageSourceContents, QueuesAndProvidersCommitToNoContents)
{
    TNXContextRef context = TNXContextCreate(nullptr);
    TNXLayerRef layer = TNXLayerCreate(nullptr);
    TNXLayerSetBounds(layer, DRRectMake(0, 0, 10, 10));
    TNXContextSetLayer(context, layer);
    TNImageQueueRef queue = TNImageQueueCreate(10, 10, 2);
    TNImageProviderRef provider = TNImageProviderCreate(10, 10, 8, 8, 4, 0, 0, 0);
    // Both handles are cast to one type because a braced list in a range-for needs a single
    // element type.
    for (OBTypeRef contents : {static_cast<OBTypeRef>(queue), static_cast<OBTypeRef>(provider)}) {
        TNXLayerSetContents(layer, contents);
        TNXContextFlush(context);
        EXPECT_EQ(TNXLayerGetContents(layer), contents);
        // The flush has to come first: the lookup by the layer's id reads the render context,
        // which is where the committed copy of the layer is found.
        auto *committed =
            static_cast<Render::Layer *>(context->render_context->lookup_object(layer->id, Render::kTypeLayer));
        ASSERT_NE(committed, nullptr);
        // The layer object still reports the queue or provider it was given, while its committed
        // counterpart holds null.
        EXPECT_EQ(committed->contents(), nullptr);
    }
    // The contents come off the layer before the test drops its own references.
    TNXLayerSetContents(layer, nullptr);
    OBRelease(provider);
    OBRelease(queue);
    OBRelease(layer);
    OBRelease(context);
}

} // namespace
