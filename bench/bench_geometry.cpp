// Union, intersection and subtraction of integer regions (TN::Shape) beside pixman's pixman_region32
// on the same inputs: two regions, each the union of 10, 100 or 1,000 random rectangles, combined once
// per iteration (the result made and freed). Prints the time ratios at the end.
#include "geometry/shape.h"
#include "ratio_reporter.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

enum class Op { Union, Intersect, Subtract };

// The same pseudo-random rectangles for both libraries: sizes 8 to 200 in a 2048 x 2048 area.
std::vector<TN::IntRect> rectangles(size_t count, uint32_t seed)
{
    std::vector<TN::IntRect> rects(count);
    uint32_t state = seed;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (TN::IntRect &r : rects) {
        r.width = int32_t(8 + next() % 193);
        r.height = int32_t(8 + next() % 193);
        r.x = int32_t(next() % (2048 - 200));
        r.y = int32_t(next() % (2048 - 200));
    }
    return rects;
}

struct Inputs {
    TN::Shape *shapes[2];
    pixman_region32_t regions[2];
};

const Inputs &inputs(size_t count)
{
    static std::map<size_t, Inputs> made;
    auto found = made.find(count);
    if (found != made.end())
        return found->second;
    Inputs &in = made[count];
    for (int k = 0; k < 2; ++k) {
        in.shapes[k] = TN::shape_empty();
        pixman_region32_init(&in.regions[k]);
        for (const TN::IntRect &r : rectangles(count, 7u + uint32_t(k) * 1000003u + uint32_t(count))) {
            TN::shape_union_rect_into(&in.shapes[k], r);
            pixman_region32_union_rect(&in.regions[k], &in.regions[k], r.x, r.y, unsigned(r.width),
                                       unsigned(r.height));
        }
    }
    return in;
}

template <Op op> void Shape(benchmark::State &state)
{
    const Inputs &in = inputs(size_t(state.range(0)));
    for (auto _ : state) {
        TN::Shape *result = op == Op::Union       ? TN::shape_union(in.shapes[0], in.shapes[1])
                            : op == Op::Intersect ? TN::shape_intersect(in.shapes[0], in.shapes[1])
                                                  : TN::shape_subtract(in.shapes[0], in.shapes[1]);
        benchmark::DoNotOptimize(result);
        TN::shape_release(result);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["input_words"] = double(TN::shape_word_count(in.shapes[0]));
}

template <Op op> void Pixman(benchmark::State &state)
{
    Inputs &in = const_cast<Inputs &>(inputs(size_t(state.range(0))));
    for (auto _ : state) {
        pixman_region32_t result;
        pixman_region32_init(&result);
        if (op == Op::Union)
            pixman_region32_union(&result, &in.regions[0], &in.regions[1]);
        else if (op == Op::Intersect)
            pixman_region32_intersect(&result, &in.regions[0], &in.regions[1]);
        else
            pixman_region32_subtract(&result, &in.regions[0], &in.regions[1]);
        benchmark::DoNotOptimize(result);
        pixman_region32_fini(&result);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["input_words"] = double(TN::shape_word_count(in.shapes[0]));
}

#define REGION_BENCHMARKS(op)                                     \
    BENCHMARK_TEMPLATE(Shape, op)->Arg(10)->Arg(100)->Arg(1000);  \
    BENCHMARK_TEMPLATE(Pixman, op)->Arg(10)->Arg(100)->Arg(1000);

REGION_BENCHMARKS(Op::Union)
REGION_BENCHMARKS(Op::Intersect)
REGION_BENCHMARKS(Op::Subtract)

// Prints Shape's time per operation relative to pixman_region32, from the runs the reporter kept.
void print_ratios(const RatioReporter &reporter)
{
    std::printf("\nShape time per operation relative to pixman_region32 (below 1 = faster):\n");
    for (const char *op : {"Op::Union", "Op::Intersect", "Op::Subtract"})
        for (int count : {10, 100, 1000}) {
            auto find = [&](const char *library) {
                return reporter.nanoseconds(std::string(library) + "<" + op + ">/" + std::to_string(count));
            };
            const double ours = find("Shape"), pixman = find("Pixman");
            if (ours > 0 && pixman > 0)
                std::printf("  %-13s %4d rectangles: %9.0f ns against %9.0f ns, ratio %.2f\n", op + 4, count,
                            ours, pixman, ours / pixman);
        }
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print_ratios(reporter);
    benchmark::Shutdown();
    return 0;
}
