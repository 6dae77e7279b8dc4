// A tree nested 10,000 and 100,000 levels deep: its first frame, that is the commit, the update
// with its bounds pass and one software frame of 48 x 48 pixels, on a host thread. Peer: the same
// on a thread whose stack holds the whole recursion (4 GB reserved), as an unlimited stack would,
// so that no stack segment is ever taken. Prints the ratios at the end: deep against 10 times
// less deep (linear when near 10), and 1 MB thread against the unlimited stack.

#include "ratio_reporter.h"
#include "../orelith/tests/support/deep-tree.h"

#include <Dravia/DRColor.h>
#include <Orelith/TNRenderContext.h>
#include <Orelith/TNRenderOGL.h>
#include <Orelith/TNRenderUpdate.h>
#include <Orelith/TNXContext.h>
#include <Orelith/TNXLayer.h>
#include <Orelith/TNXLayerAppearance.h>

#include <pthread.h>

#include <cstdio>
#include <functional>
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

BENCHMARK(DeepTreeOneMegabyteThread)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(DeepTreeWholeStackPeer)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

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
    benchmark::Shutdown();
    return 0;
}
