// The per-frame update of a committed tree in which one 32 x 32 layer moves, with 1,000 and with
// 10,000 other, unchanged layers (groups of 100 leaves under the root). The damage must be exactly
// the moved layer's old and new rectangles; the time ratio between the two tree sizes shows that the
// cost follows what changed, not the size of the tree. Prints the ratio at the end.

#include "ratio_reporter.h"

#include <Dravia/DRColor.h>
#include <Dravia/DRRegion.h>
#include <Orelith/TNRenderContext.h>
#include <Orelith/TNRenderUpdate.h>
#include <Orelith/TNXContext.h>
#include <Orelith/TNXLayer.h>
#include <Orelith/TNXLayerAppearance.h>

#include <cstdio>

namespace {

constexpr int kGroupSize = 100;
const DRRect kView = {{0, 0}, {1000, 1000}};

struct Scene {
    TNXContextRef context;
    TNRenderContextRef render;
    TNXLayerRef root;
    TNXLayerRef mover;

    explicit Scene(int layers) : context(TNXContextCreate(nullptr)), root(TNXLayerCreate(nullptr))
    {
        render = TNXContextGetRenderContext(context);
        TNXLayerSetBounds(root, DRRectMake(0, 0, 1000, 1000));
        TNXLayerSetPosition(root, DRPointMake(500, 500));
        DRColorRef color = DRColorCreateGenericRGB(0, 0, 1, 1);
        for (int g = 0; g < layers / kGroupSize; ++g) {
            TNXLayerRef group = TNXLayerCreate(nullptr);
            TNXLayerSetBounds(group, DRRectMake(0, 0, 1000, 1000));
            TNXLayerSetPosition(group, DRPointMake(500, 500));
            for (int i = 0; i < kGroupSize - 1; ++i) {
                TNXLayerRef leaf = TNXLayerCreate(nullptr);
                TNXLayerSetBounds(leaf, DRRectMake(0, 0, 8, 8));
                TNXLayerSetPosition(leaf, DRPointMake(float(10 * (i % 90) + 5), float(10 * (g % 60) + 405)));
                TNXLayerSetBackgroundColor(leaf, color);
                TNXLayerInsertSublayer(group, leaf, uint32_t(i));
                OBRelease(leaf);
            }
            TNXLayerInsertSublayer(root, group, uint32_t(g));
            OBRelease(group);
        }
        mover = TNXLayerCreate(nullptr);
        TNXLayerSetBounds(mover, DRRectMake(0, 0, 32, 32));
        TNXLayerSetPosition(mover, DRPointMake(16, 16));
        TNXLayerSetBackgroundColor(mover, color);
        DRColorRelease(color);
        TNXLayerInsertSublayer(root, mover, uint32_t(layers / kGroupSize));
        TNXContextSetLayer(context, root);
        TNXContextFlush(context);
        DRSReleaseRegion(update(0));
    }
    ~Scene()
    {
        OBRelease(mover);
        OBRelease(root);
        TNXContextInvalidate(context);
        OBRelease(context);
    }

    // One update at time t: its damage (the caller releases it).
    DRSRegionRef update(double t)
    {
        TNRenderUpdateRef u = TNRenderUpdateBegin(nullptr, 0, t, nullptr, 0, &kView);
        TNRenderContextLock(render);
        TNRenderUpdateAddContext(u, render);
        TNRenderContextUnlock(render);
        DRSRegionRef region = TNRenderUpdateCopyRegion(u);
        TNRenderUpdateFinish(u);
        return region;
    }
};

// The damage of a move from (0, 0) to (x, 0) is exactly the two rectangles.
bool damage_is_exact(Scene &scene, float x)
{
    TNXLayerSetPosition(scene.mover, DRPointMake(x + 16, 16));
    TNXContextFlush(scene.context);
    DRSRegionRef region = scene.update(1);
    DRRect old_area = {{0, 0}, {32, 32}}, new_area = {{x, 0}, {32, 32}};
    DRSRegionRef one = DRSNewRegionWithRect(&old_area);
    DRSRegionRef expected = DRSUnionRegionWithRect(one, &new_area);
    const bool exact = region && DRSEqualRegions(region, expected);
    DRSReleaseRegion(one);
    DRSReleaseRegion(expected);
    DRSReleaseRegion(region);
    TNXLayerSetPosition(scene.mover, DRPointMake(16, 16));
    TNXContextFlush(scene.context);
    DRSReleaseRegion(scene.update(2));
    return exact;
}

void UpdateOneMoved(benchmark::State &state)
{
    Scene scene(int(state.range(0)));
    if (!damage_is_exact(scene, 100)) {
        state.SkipWithError("the damage is not the moved layer's old and new rectangles");
        return;
    }
    float x = 0;
    double t = 3;
    for (auto _ : state) {
        state.PauseTiming();
        x = x < 900 ? x + 40 : 0;
        TNXLayerSetPosition(scene.mover, DRPointMake(x + 16, 16));
        TNXContextFlush(scene.context);
        state.ResumeTiming();
        DRSReleaseRegion(scene.update(t += 1));
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

BENCHMARK(UpdateOneMoved)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double small = reporter.nanoseconds("UpdateOneMoved/1000");
    const double large = reporter.nanoseconds("UpdateOneMoved/10000");
    if (small > 0 && large > 0)
        std::printf("\nUpdate with one moved layer among 10,000 against among 1,000 layers: %.0f ns against %.0f ns, "
                    "ratio %.2f (tree 10 times larger)\n",
                    large, small, large / small);
    benchmark::Shutdown();
    return 0;
}
