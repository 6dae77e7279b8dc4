// The per-frame update of a committed tree in which one 32 x 32 layer moves, with 1,000, 10,000 and
// 100,000 other, unchanged layers (groups of 100 leaves under the root, so the moved layer has a
// sibling per group), and the flush that commits the move. The damage must be exactly the moved
// layer's old and new rectangles; the time ratios between tree sizes show that the cost follows
// what changed, not the size of the tree. Prints the ratios at the end.

#include "ratio_reporter.h"

#include <Dravia/DRColor.h>
#include <Dravia/DRRegion.h>
#include <Orelith/TNRenderContext.h>
#include <Orelith/TNRenderUpdate.h>
#include <Orelith/TNXContext.h>
#include <Orelith/TNXLayer.h>
#include <Orelith/TNXLayerAppearance.h>

#include <cstdio>
#include <string>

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

// The flush after the move alone: one changed layer among its siblings.
void FlushOneMoved(benchmark::State &state)
{
    Scene scene(int(state.range(0)));
    float x = 0;
    double t = 3;
    for (auto _ : state) {
        x = x < 900 ? x + 40 : 0;
        TNXLayerSetPosition(scene.mover, DRPointMake(x + 16, 16));
        TNXContextFlush(scene.context);
        state.PauseTiming();
        DRSReleaseRegion(scene.update(t += 1));
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

constexpr int kSizes[] = {1000, 10000, 100000};

BENCHMARK(UpdateOneMoved)->Arg(kSizes[0])->Arg(kSizes[1])->Arg(kSizes[2])->Unit(benchmark::kMicrosecond);
BENCHMARK(FlushOneMoved)->Arg(kSizes[0])->Arg(kSizes[1])->Arg(kSizes[2])->Unit(benchmark::kMicrosecond);

// Prints the time for each tree size against the size 10 times smaller.
void print_ratios(const RatioReporter &reporter, const char *name, const char *what)
{
    for (int i = 1; i < 3; ++i) {
        const double small = reporter.nanoseconds(std::string(name) + "/" + std::to_string(kSizes[i - 1]));
        const double large = reporter.nanoseconds(std::string(name) + "/" + std::to_string(kSizes[i]));
        if (small > 0 && large > 0)
            std::printf("%s among %d against among %d layers: %.0f ns against %.0f ns, ratio %.2f (tree 10 times "
                        "larger)\n",
                        what, kSizes[i], kSizes[i - 1], large, small, large / small);
    }
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    print_ratios(reporter, "UpdateOneMoved", "Update with one moved layer");
    print_ratios(reporter, "FlushOneMoved", "Flush of one moved layer");
    benchmark::Shutdown();
    return 0;
}
