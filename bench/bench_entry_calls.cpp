// Public calls that have little to do, where the cost of reaching the work shows: a hit test of a
// one-layer tree, a flush with nothing changed, a number converted to a render value and released,
// and (for scale) the flush after one change among 10,000 layers. Written on the public C
// interface only, so that the same source builds against another build of the library (an earlier
// commit) and the two run side by side.

#include <benchmark/benchmark.h>

#include <Obrion/OBNumber.h>
#include <Orelith/TNRender.h>
#include <Orelith/TNRenderContext.h>
#include <Orelith/TNRenderUpdate.h>
#include <Orelith/TNXContext.h>
#include <Orelith/TNXConversion.h>
#include <Orelith/TNXLayer.h>

#include <vector>

namespace {

const DRRect kView = {{0, 0}, {100, 100}};

// A context showing one 100 x 100 layer, committed and placed by one update.
struct OneLayer {
    TNXContextRef context = TNXContextCreate(nullptr);
    TNXLayerRef root = TNXLayerCreate(nullptr);
    TNRenderContextRef render = TNXContextGetRenderContext(context);

    OneLayer()
    {
        TNXLayerSetBounds(root, kView);
        TNXLayerSetPosition(root, DRPointMake(50, 50));
        TNXContextSetLayer(context, root);
        TNXContextFlush(context);
        TNRenderUpdateRef update = TNRenderUpdateBegin(nullptr, 0, 0, nullptr, 0, &kView);
        TNRenderContextLock(render);
        TNRenderUpdateAddContext(update, render);
        TNRenderContextUnlock(render);
        TNRenderUpdateFinish(update);
    }
    ~OneLayer()
    {
        OBRelease(root);
        OBRelease(context);
    }
};

void HitTestOneLayer(benchmark::State &state)
{
    OneLayer scene;
    TNRenderContextLock(scene.render);
    if (!TNRenderContextHitTest(scene.render, 50, 50, 0))
        state.SkipWithError("the layer is not hit");
    for (auto _ : state)
        benchmark::DoNotOptimize(TNRenderContextHitTest(scene.render, 50, 50, 0));
    TNRenderContextUnlock(scene.render);
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void FlushNothingChanged(benchmark::State &state)
{
    OneLayer scene;
    for (auto _ : state)
        TNXContextFlush(scene.context);
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void CopyAndReleaseNumber(benchmark::State &state)
{
    const float value = 0.5f;
    OBNumberRef number = OBNumberCreate(nullptr, kOBNumberFloatType, &value);
    for (auto _ : state)
        TNRenderRelease(TNXCopyRenderValue(number));
    OBRelease(number);
    state.SetItemsProcessed(int64_t(state.iterations()));
}

// A root with 100 groups of 99 leaves: 10,000 layers; one leaf moves before each flush.
void FlushOneChangedAmongTenThousand(benchmark::State &state)
{
    constexpr int kFanOut = 100;
    TNXContextRef context = TNXContextCreate(nullptr);
    TNXLayerRef root = TNXLayerCreate(nullptr);
    TNXLayerSetBounds(root, DRRectMake(0, 0, 1000, 1000));
    std::vector<TNXLayerRef> leaves;
    for (int i = 0; i < kFanOut; ++i) {
        TNXLayerRef group = TNXLayerCreate(nullptr);
        TNXLayerSetBounds(group, DRRectMake(0, 0, 100, 100));
        for (int j = 0; j < kFanOut - 1; ++j) {
            TNXLayerRef leaf = TNXLayerCreate(nullptr);
            TNXLayerSetBounds(leaf, DRRectMake(0, 0, 10, 10));
            TNXLayerSetPosition(leaf, DRPointMake(float(j), float(i)));
            TNXLayerInsertSublayer(group, leaf, uint32_t(j));
            leaves.push_back(leaf);
            OBRelease(leaf);
        }
        TNXLayerInsertSublayer(root, group, uint32_t(i));
        OBRelease(group);
    }
    TNXContextSetLayer(context, root);
    TNXContextFlush(context);
    TNXLayerRef moved = leaves[leaves.size() / 2];
    float x = 0;
    for (auto _ : state) {
        TNXLayerSetPosition(moved, DRPointMake(x += 1, 0));
        TNXContextFlush(context);
    }
    OBRelease(root);
    OBRelease(context);
    state.SetItemsProcessed(int64_t(state.iterations()));
}

BENCHMARK(HitTestOneLayer);
BENCHMARK(FlushNothingChanged);
BENCHMARK(CopyAndReleaseNumber);
BENCHMARK(FlushOneChangedAmongTenThousand)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
