// A tree nested 10,000 and 100,000 levels deep: its first frame, that is the commit, the update
// with its bounds pass and one software frame of 48 x 48 pixels, on a host thread. Peer: the same
// on a thread whose stack could hold the whole recursion (4 GB reserved), as an unlimited stack
// would; the walks run on the library's stack segments on either thread, so the two show that the
// size of the host's stack costs nothing. And the building of such a chain from the top, as hosts
// build (each new layer goes under the deepest so far), bare and with a label on every level (so
// that what joins is a small tree rather than a leaf), against its peer, the same chain built from
// the bottom. Prints the ratios at the end: deep against 10 times less deep (linear when near 10),
// 1 MB thread against the unlimited stack, and top-down against bottom-up building. Last, the
// conversion of animation groups nested 10,000 and 100,000 levels deep into render animations,
// against its peer, one group holding as many empty groups side by side.

#include "ratio_reporter.h"
#include "../orelith/tests/support/deep-tree.h"

#include <Dravia/DRColor.h>
#include <Obrion/OBArray.h>
#include <Orelith/TNRender.h>
#include <Orelith/TNRenderContext.h>
#include <Orelith/TNRenderOGL.h>
#include <Orelith/TNRenderUpdate.h>
#include <Orelith/TNXAnimation.h>
#include <Orelith/TNXContext.h>
#include <Orelith/TNXLayer.h>
#include <Orelith/TNXLayerAppearance.h>

#include <pthread.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using DeepTree::kSide;
constexpr size_t kSmallStack = size_t(1) << 20;
constexpr size_t kWholeStack = size_t(4) << 30;

// Commit, update and one software frame in a fresh context; true when the red foot was drawn.
bool first_frame(TNXLayerRef root, std::vector<uint32_t> &pixels)
{
    TNXContextRef context = TNXContextCreate(nullptr);
    TNXContextSetLayer(context, root);
    TNXContextFlush(context);
    TNRenderOGLRef renderer = TNRenderOGLNew(&kTNRenderSoftwareCallbacks, nullptr, kTNRenderFeatureTopDown);
    TNRenderSoftwareSetDestination(renderer, pixels.data(), kSide * 4, 32, nullptr, 0, 0, 0, kSide, kSide);
    DeepTree::render_frame(renderer, context);
    TNRenderOGLDestroy(renderer);
    TNXContextSetLayer(context, nullptr);
    TNXContextInvalidate(context);
    OBRelease(context);
    return pixels[(kSide / 2) * kSide + kSide / 2] == 0xffff0000u;
}

void run(benchmark::State &state, size_t stack_bytes)
{
    TNXLayerRef root = DeepTree::chain(int(state.range(0)));
    std::vector<uint32_t> pixels(kSide * kSide);
    for (auto _ : state) {
        bool drawn = false;
        if (!DeepTree::run_on_thread(stack_bytes, [&] { drawn = first_frame(root, pixels); }) || !drawn) {
            state.SkipWithError("the deepest layer was not drawn");
            break;
        }
    }
    OBRelease(root);
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void DeepTreeOneMegabyteThread(benchmark::State &state)
{
    run(state, kSmallStack);
}

void DeepTreeWholeStackPeer(benchmark::State &state)
{
    run(state, kWholeStack);
}

// The chain of DeepTree::chain, built from the root down. Labelled, each level is given a label of
// its own (a small sublayer) before it joins: the new level brings a tree of two layers rather than
// a leaf.
TNXLayerRef chain_from_the_top(int depth, bool labelled)
{
    TNXLayerRef root = DeepTree::square(kSide, DRColorCreateGenericRGB(1, 1, 1, 1));
    TNXLayerRef deepest = root;
    for (int i = 0; i < depth; ++i) {
        TNXLayerRef level = DeepTree::square(kSide, nullptr);
        if (labelled) {
            TNXLayerRef label = DeepTree::square(8, nullptr);
            TNXLayerInsertSublayer(level, label, 0);
            OBRelease(label);
        }
        TNXLayerInsertSublayer(deepest, level, 0);
        OBRelease(level);
        deepest = level;
    }
    TNXLayerRef foot = DeepTree::square(16, DRColorCreateGenericRGB(1, 0, 0, 1));
    TNXLayerInsertSublayer(deepest, foot, 0);
    OBRelease(foot);
    return root;
}
TNXLayerRef top_down_chain(int depth) { return chain_from_the_top(depth, false); }
TNXLayerRef top_down_decorated_chain(int depth) { return chain_from_the_top(depth, true); }

void build(benchmark::State &state, TNXLayerRef (*make)(int))
{
    // The first build in a fresh heap pays for growing it, in either order, and would hide the
    // order's own cost.
    OBRelease(make(int(state.range(0))));
    for (auto _ : state) {
        TNXLayerRef root = make(int(state.range(0)));
        state.PauseTiming();
        OBRelease(root);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void DeepTreeBuildTopDown(benchmark::State &state)
{
    build(state, top_down_chain);
}

void DeepTreeBuildTopDownDecorated(benchmark::State &state)
{
    build(state, top_down_decorated_chain);
}

void DeepTreeBuildBottomUpPeer(benchmark::State &state)
{
    build(state, DeepTree::chain);
}

// A group holding the given animations (one reference).
TNXAnimationRef group_of(const std::vector<const void *> &animations)
{
    TNXAnimationRef group = TNXAnimationCreate(kTNXAnimationGroup);
    OBArrayRef array = OBArrayCreate(nullptr, const_cast<const void **>(animations.data()), OBIndex(animations.size()),
                                     &kOBTypeArrayCallBacks);
    TNXAnimationSetAnimations(group, array);
    OBRelease(array);
    return group;
}

// Groups nested depth levels deep, an empty group at the bottom.
TNXAnimationRef nested_groups(int depth)
{
    TNXAnimationRef group = TNXAnimationCreate(kTNXAnimationGroup);
    for (int i = 0; i < depth; ++i) {
        TNXAnimationRef outer = group_of({group});
        OBRelease(group);
        group = outer;
    }
    return group;
}

// One group holding depth empty groups.
TNXAnimationRef flat_groups(int depth)
{
    std::vector<const void *> empty;
    for (int i = 0; i < depth; ++i)
        empty.push_back(TNXAnimationCreate(kTNXAnimationGroup));
    TNXAnimationRef group = group_of(empty);
    for (const void *g : empty)
        OBRelease(g);
    return group;
}

void convert(benchmark::State &state, TNXAnimationRef (*make)(int))
{
    TNXAnimationRef group = make(int(state.range(0)));
    for (auto _ : state) {
        void *render = TNXAnimationCopyRenderAnimation(group);
        state.PauseTiming();
        if (!render)
            state.SkipWithError("no render animation");
        TNRenderRelease(render);
        state.ResumeTiming();
    }
    OBRelease(group);
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void DeepTreeConvertNestedGroups(benchmark::State &state)
{
    convert(state, nested_groups);
}

void DeepTreeConvertFlatGroupsPeer(benchmark::State &state)
{
    convert(state, flat_groups);
}

BENCHMARK(DeepTreeBuildTopDown)->Arg(10000)->Arg(40000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DeepTreeBuildTopDownDecorated)->Arg(10000)->Arg(40000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DeepTreeBuildBottomUpPeer)->Arg(10000)->Arg(40000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DeepTreeOneMegabyteThread)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(DeepTreeWholeStackPeer)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(DeepTreeConvertNestedGroups)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DeepTreeConvertFlatGroupsPeer)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double small = reporter.nanoseconds("DeepTreeOneMegabyteThread/10000/iterations:1/real_time");
    const double deep = reporter.nanoseconds("DeepTreeOneMegabyteThread/100000/iterations:1/real_time");
    const double peer = reporter.nanoseconds("DeepTreeWholeStackPeer/100000/iterations:1/real_time");
    if (small > 0 && deep > 0)
        std::printf("\n100,000 levels against 10,000 on a 1 MB thread: %.0f ms against %.0f ms, ratio %.2f "
                    "(10 times deeper)\n", deep / 1e6, small / 1e6, deep / small);
    if (deep > 0 && peer > 0)
        std::printf("100,000 levels on a 1 MB thread against a stack holding it all: %.0f ms against %.0f ms, "
                    "ratio %.2f\n", deep / 1e6, peer / 1e6, deep / peer);
    const double built_small = reporter.nanoseconds("DeepTreeBuildTopDown/10000/real_time");
    const double built_deep = reporter.nanoseconds("DeepTreeBuildTopDown/100000/real_time");
    const double built_peer = reporter.nanoseconds("DeepTreeBuildBottomUpPeer/100000/real_time");
    if (built_small > 0 && built_deep > 0)
        std::printf("Building 100,000 levels from the top against 10,000: %.1f ms against %.1f ms, ratio %.2f "
                    "(10 times deeper)\n", built_deep / 1e6, built_small / 1e6, built_deep / built_small);
    if (built_deep > 0 && built_peer > 0)
        std::printf("Building 100,000 levels from the top against from the bottom: %.1f ms against %.1f ms, "
                    "ratio %.2f\n", built_deep / 1e6, built_peer / 1e6, built_deep / built_peer);
    std::printf("\nBuilding a chain (ms): levels, from the top bare, from the top with a label on each level, "
                "from the bottom\n");
    for (int levels : {10000, 40000, 100000}) {
        auto built = [&](const char *how) {
            return reporter.nanoseconds(std::string("DeepTreeBuild") + how + "/" + std::to_string(levels) +
                                        "/real_time") / 1e6;
        };
        std::printf("  %6d: %9.1f %9.1f %9.1f\n", levels, built("TopDown"), built("TopDownDecorated"),
                    built("BottomUpPeer"));
    }
    const double decorated_small = reporter.nanoseconds("DeepTreeBuildTopDownDecorated/10000/real_time");
    const double decorated_deep = reporter.nanoseconds("DeepTreeBuildTopDownDecorated/100000/real_time");
    if (decorated_small > 0 && decorated_deep > 0)
        std::printf("Building 100,000 labelled levels from the top against 10,000: ratio %.2f (10 times deeper)\n",
                    decorated_deep / decorated_small);
    const double nested_small = reporter.nanoseconds("DeepTreeConvertNestedGroups/10000/real_time");
    const double nested_deep = reporter.nanoseconds("DeepTreeConvertNestedGroups/100000/real_time");
    const double flat_deep = reporter.nanoseconds("DeepTreeConvertFlatGroupsPeer/100000/real_time");
    if (nested_small > 0 && nested_deep > 0)
        std::printf("Converting groups nested 100,000 levels against 10,000: %.1f ms against %.1f ms, ratio %.2f "
                    "(10 times deeper)\n", nested_deep / 1e6, nested_small / 1e6, nested_deep / nested_small);
    if (nested_deep > 0 && flat_deep > 0)
        std::printf("Converting 100,000 groups nested against side by side: %.1f ms against %.1f ms, ratio %.2f\n",
                    nested_deep / 1e6, flat_deep / 1e6, nested_deep / flat_deep);
    benchmark::Shutdown();
    return 0;
}
