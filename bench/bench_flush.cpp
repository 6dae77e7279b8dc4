// The flush of a tree of 10,000 layers (a root with 100 sublayers of 100 sublayers each): after
// one property of one layer changed, against after one property of every layer changed, in the
// same run (the cost follows the changed layers), and the first commit of the whole tree, whose
// time per layer is reported. Prints the ratio at the end.

#include "ratio_reporter.h"

#include <Orelith/TNXContext.h>
#include <Orelith/TNXLayer.h>

#include <cstdio>
#include <vector>

namespace {

constexpr int kFanOut = 100;
constexpr int kLayers = kFanOut * kFanOut;

struct Tree {
    TNXContextRef context;
    TNXLayerRef root;
    std::vector<TNXLayerRef> leaves;   // not retained: the tree holds them

    Tree() : context(TNXContextCreate(nullptr)), root(TNXLayerCreate(nullptr))
    {
        TNXLayerSetBounds(root, DRRectMake(0, 0, 1000, 1000));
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
            leaves.push_back(group);
            OBRelease(group);
        }
        TNXContextSetLayer(context, root);
    }
    ~Tree()
    {
        OBRelease(root);
        OBRelease(context);
    }
};

void FlushOneChanged(benchmark::State &state)
{
    Tree tree;
    TNXContextFlush(tree.context);
    float x = 0;
    for (auto _ : state) {
        TNXLayerSetPosition(tree.leaves[kLayers / 2], DRPointMake(x += 1, 0));
        TNXContextFlush(tree.context);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void FlushAllChanged(benchmark::State &state)
{
    Tree tree;
    TNXContextFlush(tree.context);
    float x = 0;
    for (auto _ : state) {
        x += 1;
        for (TNXLayerRef layer : tree.leaves)
            TNXLayerSetPosition(layer, DRPointMake(x, 0));
        TNXContextFlush(tree.context);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void FirstCommit(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto *tree = new Tree;
        state.ResumeTiming();
        TNXContextFlush(tree->context);
        state.PauseTiming();
        delete tree;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLayers);
}

BENCHMARK(FlushOneChanged)->Unit(benchmark::kMicrosecond);
BENCHMARK(FlushAllChanged)->Unit(benchmark::kMicrosecond);
BENCHMARK(FirstCommit)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double one = reporter.nanoseconds("FlushOneChanged");
    const double all = reporter.nanoseconds("FlushAllChanged");
    if (one > 0 && all > 0)
        std::printf("\nFlush after one changed layer relative to every layer changed: %.0f ns against %.0f ns, "
                    "ratio %.5f (target at most 0.01)\n",
                    one, all, one / all);
    if (const double per_layer = reporter.nanoseconds("FirstCommit"); per_layer > 0)
        std::printf("First commit of %d layers: %.0f ns per layer\n", kLayers, per_layer);
    benchmark::Shutdown();
    return 0;
}
