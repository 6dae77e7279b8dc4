// What the library's calls into host callbacks cost, on the public C interface only, so that the same
// program runs against another build of liborelith.so (LD_LIBRARY_PATH) for a side-by-side figure:
// each measures one kind of callback that returns at once, called as often as the library can.
//   LayoutSublayers   one layout callback called directly (TNXLayerLayoutSublayers)
//   FlushLayout       a flush laying out 1,000 marked layers (1,000 layout callbacks)
//   FlushDisplay      a flush redrawing 100 marked 1 x 1 layers (100 display callbacks)
//   PostNotification  one post reaching 8 observers
//   ImageRelease      a render image made and released (its release callback)
//   CopyRenderArray   a render array of 1,000 elements through the host's converter
// Items are callbacks: the per-item time is what one callback costs with its share of the call.

#include <Dravia/DRContext.h>
#include <Obrion/OBArray.h>
#include <Obrion/OBBase.h>
#include <Obrion/OBNumber.h>
#include <Orelith/TNRender.h>
#include <Orelith/TNXContext.h>
#include <Orelith/TNXConversion.h>
#include <Orelith/TNXLayer.h>
#include <Orelith/TNXLayerAppearance.h>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

int32_t layout_nothing(TNXLayerRef)
{
    return 0;
}

void display_nothing(TNXLayerRef, DRContextRef) {}

void observe_nothing(void *, void *, void *) {}

void release_nothing(void *, void *) {}

void *convert_nothing(OBTypeRef)
{
    return nullptr;
}

// A root with `count` sublayers of `side` x `side` pixels, each with the callbacks, in a context.
struct FlatTree {
    TNXContextRef context = TNXContextCreate(nullptr);
    TNXLayerRef root = TNXLayerCreate(nullptr);
    std::vector<TNXLayerRef> layers;   // not retained: the root holds them

    FlatTree(int count, float side)
    {
        TNXLayerSetBounds(root, DRRectMake(0, 0, 100, 100));
        for (int i = 0; i < count; ++i) {
            TNXLayerRef layer = TNXLayerCreate(nullptr);
            TNXLayerSetBounds(layer, DRRectMake(0, 0, side, side));
            TNXLayerSetLayoutCallback(layer, layout_nothing);
            TNXLayerSetDisplayCallback(layer, display_nothing);
            TNXLayerInsertSublayer(root, layer, uint32_t(i));
            layers.push_back(layer);
            OBRelease(layer);
        }
        TNXContextSetLayer(context, root);
        TNXContextFlush(context);
    }
    ~FlatTree()
    {
        OBRelease(root);
        OBRelease(context);
    }
};

void LayoutSublayers(benchmark::State &state)
{
    TNXLayerRef layer = TNXLayerCreate(nullptr);
    TNXLayerSetLayoutCallback(layer, layout_nothing);
    for (auto _ : state)
        benchmark::DoNotOptimize(TNXLayerLayoutSublayers(layer));
    state.SetItemsProcessed(int64_t(state.iterations()));
    OBRelease(layer);
}

void FlushLayout(benchmark::State &state)
{
    FlatTree tree(1000, 1);
    for (auto _ : state) {
        for (TNXLayerRef layer : tree.layers)
            TNXLayerSetNeedsLayout(layer);
        TNXContextFlush(tree.context);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(tree.layers.size()));
}

void FlushDisplay(benchmark::State &state)
{
    FlatTree tree(100, 1);
    for (auto _ : state) {
        for (TNXLayerRef layer : tree.layers)
            TNXLayerSetNeedsDisplay(layer, nullptr);
        TNXContextFlush(tree.context);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(tree.layers.size()));
}

void PostNotification(benchmark::State &state)
{
    constexpr int kObservers = 8;
    int contexts[kObservers];
    for (int &context : contexts)
        TNRenderNotificationAddObserver(4, nullptr, observe_nothing, &context);
    for (auto _ : state)
        TNRenderNotificationPostNotification(4, nullptr, nullptr, false);
    for (int &context : contexts)
        TNRenderNotificationRemoveEveryObserver(&context);
    state.SetItemsProcessed(int64_t(state.iterations()) * kObservers);
}

void ImageRelease(benchmark::State &state)
{
    static uint8_t pixels[32];
    for (auto _ : state)
        TNRenderRelease(TNRenderImageNew(1, 1, 1, pixels, sizeof pixels, release_nothing, nullptr));
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void CopyRenderArray(benchmark::State &state)
{
    constexpr int kElements = 1000;
    std::vector<const void *> numbers;
    for (int i = 0; i < kElements; ++i)
        numbers.push_back(OBNumberCreate(nullptr, kOBNumberIntType, &i));
    OBArrayRef array = OBArrayCreate(nullptr, numbers.data(), kElements, &kOBTypeArrayCallBacks);
    for (auto _ : state)
        TNRenderRelease(TNXCopyRenderArray(array, 0, convert_nothing));
    OBRelease(array);
    for (const void *number : numbers)
        OBRelease(number);
    state.SetItemsProcessed(int64_t(state.iterations()) * kElements);
}

BENCHMARK(LayoutSublayers);
BENCHMARK(FlushLayout)->Unit(benchmark::kMicrosecond);
BENCHMARK(FlushDisplay)->Unit(benchmark::kMicrosecond);
BENCHMARK(PostNotification);
BENCHMARK(ImageRelease);
BENCHMARK(CopyRenderArray)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
