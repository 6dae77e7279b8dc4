// Union, intersection and subtraction of integer regions (TN::Shape) beside pixman's pixman_region32
// on the same inputs: two regions, each the union of 10 to 1,000 rectangles, combined once per
// iteration (the result made and freed). The operands either overlap (the second is the first's
// rectangles each moved by half its size, so every rectangle meets its twin) or are disjoint (the
// rectangles of both lie in the alternate cells of one grid, so their bands interleave but no pixel
// is shared). Prints the time ratios at the end.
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

enum Layout { kOverlapping, kDisjoint };

// Sizes 8 to 200 from a fixed pseudo-random sequence, the same for both libraries.
struct Sizes {
    uint32_t state;
    int32_t next()
    {
        state = state * 1664525u + 1013904223u;
        return int32_t(8 + (state >> 8) % 193);
    }
};

// Operand k (0 or 1) of the layout: count rectangles.
std::vector<TN::IntRect> rectangles(size_t count, Layout layout, int k)
{
    std::vector<TN::IntRect> rects(count);
    Sizes sizes{7u + uint32_t(count)};
    if (layout == kOverlapping) {
        // Random places in a 2048 x 2048 area; the second operand is the first moved by half sizes.
        uint32_t place = 12345u + uint32_t(count);
        for (TN::IntRect &r : rects) {
            r.width = sizes.next();
            r.height = sizes.next();
            place = place * 1103515245u + 12345u;
            r.x = int32_t((place >> 8) % (2048 - 200));
            place = place * 1103515245u + 12345u;
            r.y = int32_t((place >> 8) % (2048 - 200));
            if (k == 1) {
                r.x += r.width / 2;
                r.y += r.height / 2;
            }
        }
        return rects;
    }
    // 224-pixel cells of a square grid, twice as many as rectangles: operand 0 in the cells where
    // column + row is even, operand 1 where it is odd.
    size_t side = 1;
    while (side * side < 2 * count)
        ++side;
    size_t cell = 0;
    for (TN::IntRect &r : rects) {
        while ((cell % side + cell / side) % 2 != size_t(k))
            ++cell;
        r.width = sizes.next();
        r.height = sizes.next();
        r.x = int32_t(cell % side) * 224;
        r.y = int32_t(cell / side) * 224;
        ++cell;
    }
    return rects;
}

struct Inputs {
    TN::Shape *shapes[2];
    pixman_region32_t regions[2];
};

const Inputs &inputs(size_t count, Layout layout)
{
    static std::map<std::pair<size_t, Layout>, Inputs> made;
    auto found = made.find({count, layout});
    if (found != made.end())
        return found->second;
    Inputs &in = made[{count, layout}];
    for (int k = 0; k < 2; ++k) {
        in.shapes[k] = TN::shape_empty();
        pixman_region32_init(&in.regions[k]);
        for (const TN::IntRect &r : rectangles(count, layout, k)) {
            TN::shape_union_rect_into(&in.shapes[k], r);
            pixman_region32_union_rect(&in.regions[k], &in.regions[k], r.x, r.y, unsigned(r.width),
                                       unsigned(r.height));
        }
    }
    return in;
}

// The input's size and whether the two operands share pixels, for the table.
void describe(benchmark::State &state, const Inputs &in)
{
    state.counters["input_words"] = double(TN::shape_word_count(in.shapes[0]));
    state.counters["overlap"] = TN::shape_intersects(in.shapes[0], in.shapes[1]) ? 1 : 0;
}

template <Op op> void Shape(benchmark::State &state)
{
    const Inputs &in = inputs(size_t(state.range(0)), Layout(state.range(1)));
    for (auto _ : state) {
        TN::Shape *result = op == Op::Union       ? TN::shape_union(in.shapes[0], in.shapes[1])
                            : op == Op::Intersect ? TN::shape_intersect(in.shapes[0], in.shapes[1])
                                                  : TN::shape_subtract(in.shapes[0], in.shapes[1]);
        benchmark::DoNotOptimize(result);
        TN::shape_release(result);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    describe(state, in);
}

template <Op op> void Pixman(benchmark::State &state)
{
    Inputs &in = const_cast<Inputs &>(inputs(size_t(state.range(0)), Layout(state.range(1))));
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
    describe(state, in);
}

// Rectangles per operand, from the few of a typical damage region to the many of a large scene.
const std::vector<int64_t> kCounts = {10, 30, 100, 300, 1000};

// Arguments: rectangles per operand, layout.
#define REGION_BENCHMARKS(op)                                                                        \
    BENCHMARK_TEMPLATE(Shape, op)->ArgsProduct({kCounts, {kOverlapping, kDisjoint}});             \
    BENCHMARK_TEMPLATE(Pixman, op)->ArgsProduct({kCounts, {kOverlapping, kDisjoint}});

REGION_BENCHMARKS(Op::Union)
REGION_BENCHMARKS(Op::Intersect)
REGION_BENCHMARKS(Op::Subtract)

// Prints Shape's time per operation relative to pixman_region32, from the runs the reporter kept.
void print_ratios(const RatioReporter &reporter)
{
    std::printf("\nShape time per operation relative to pixman_region32 (below 1 = faster):\n");
    for (const char *op : {"Op::Union", "Op::Intersect", "Op::Subtract"})
        for (int layout : {kOverlapping, kDisjoint})
            for (int64_t count : kCounts) {
                auto find = [&](const char *library) {
                    return reporter.nanoseconds(std::string(library) + "<" + op + ">/" + std::to_string(count) +
                                                "/" + std::to_string(layout));
                };
                const double ours = find("Shape"), pixman = find("Pixman");
                if (ours > 0 && pixman > 0)
                    std::printf("  %-9s %-11s %4d rectangles: %9.0f ns against %9.0f ns, ratio %.2f\n", op + 4,
                                layout == kOverlapping ? "overlapping" : "disjoint", int(count), ours, pixman,
                                ours / pixman);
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
