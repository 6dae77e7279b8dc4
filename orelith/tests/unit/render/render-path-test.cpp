/*
 * Converts DRPath objects built by hand into render Paths and checks the sharing, the measured
 * lengths, the sampled points and the printed form against values worked out by hand. A conversion
 * gives its caller a reference to the Path, so the tests pair it with an unref, and they release
 * the DRPath separately. The counter of live paths belongs to the whole process, so tests compare
 * it with a value read beforehand. The threaded tests start their workers through one helper, so
 * that conversions, releases and measurements overlap.
 */
#include "render-test-support.h"

#include "render/model/bezier.h"
#include "render/model/path.h"

#include <Dravia/DRPath.h>
#include <Orelith/TNRender.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <cmath>
#include <thread>
#include <vector>

using RenderTest::StderrCapture;
using TN::Render::Object;
using TN::Render::Path;

namespace {

// The capture must exist before the show call, because the text is collected from standard error
// while it lives.
std::string shown(Object *object)
{
    StderrCapture capture;
    TNRenderShow(object);
    return capture.text();
}

int32_t live_paths()
{
    return TN::Render::live_object_counts[TN::Render::kTypePath].load();
}

// move to (0, 0), line to (3, 4), close.
DRPathRef triangle()
{
    // The caller owns the returned reference and must release it.
    DRMutablePathRef p = DRPathCreateMutable();
    DRPathMoveToPoint(p, nullptr, 0, 0);
    DRPathAddLineToPoint(p, nullptr, 3, 4);
    // Closing adds an element and a second segment back to (0, 0), but no point: 3 elements, 2
    // segments, 2 points.
    DRPathCloseSubpath(p);
    return p;
}

// Copies the lengths, so the result outlives the path. A path without lengths gives an empty
// vector instead of a read through null.
std::vector<float> lengths_of(Path *path)
{
    const float *lengths = path->segment_lengths();
    return lengths ? std::vector<float>(lengths, lengths + path->segment_count()) : std::vector<float>{};
}

// Starts the threads together and joins them.
void race(int threads, const std::function<void(int)> &body)
{
    // The threads use this counter and the body by reference, which holds because all are joined
    // before the function returns. The index is captured by value, since the loop goes on changing
    // its own.
    std::atomic<int> ready{0};
    std::vector<std::thread> running;
    for (int i = 0; i < threads; ++i)
        running.emplace_back([&, i] {
            // Each thread reports in and then spins until all have done so. Without this the first
            // could finish its body before the last is created, and nothing would race.
            ready.fetch_add(1);
            while (ready.load() < threads) {
            }
            body(i);
        });
    for (std::thread &t : running)
        t.join();
}

} // namespace

TEST(RenderPath, OnePathPerDRPathWhileItLives)
{
    EXPECT_EQ(Path::new_with_dr_path(nullptr), nullptr);
    DRPathRef source = triangle();
    const int32_t paths = live_paths();

    Path *a = Path::new_with_dr_path(source);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->type(), 25u);
    EXPECT_EQ(a->source(), source);
    // The second conversion finds the living path and adds a reference: the count is 2, yet only
    // one more path is alive.
    Path *b = Path::new_with_dr_path(source);
    EXPECT_EQ(b, a);
    EXPECT_EQ(Object::ref_count(a), 2u);
    EXPECT_EQ(live_paths(), paths + 1);

    Object::unref(a);
    Object::unref(b);
    EXPECT_EQ(live_paths(), paths);
    // The entry went with the path: the next conversion builds afresh.
    Path *c = Path::new_with_dr_path(source);
    EXPECT_EQ(Object::ref_count(c), 1u);
    EXPECT_EQ(live_paths(), paths + 1);
    // The conversion inside this check takes a reference too, hence the two unrefs below.
    EXPECT_EQ(Path::new_with_dr_path(source), c);
    Object::unref(c);
    Object::unref(c);

    // Another DRPath, even an equal one, has its own render path.
    DRPathRef other = triangle();
    Path *d = Path::new_with_dr_path(source);
    Path *e = Path::new_with_dr_path(other);
    EXPECT_NE(d, e);
    Object::unref(d);
    Object::unref(e);
    EXPECT_EQ(live_paths(), paths);
    DRPathRelease(other);
    DRPathRelease(source);
}

TEST(RenderPath, ThePathHoldsItsSource)
{
    DRPathRef source = triangle();
    Path *path = Path::new_with_dr_path(source);
    // From here only the path keeps the DRPath alive, so the reads below depend on the reference
    // it holds.
    DRPathRelease(source);
    EXPECT_EQ(path->element_count(), 3u);
    // The source lives as long as the path, so its cache entry cannot meet a new DRPath.
    EXPECT_EQ(Path::new_with_dr_path(path->source()), path);
    Object::unref(path);
    Object::unref(path);
}

TEST(RenderPath, ThreadsConvertingOneDRPath)
{
    DRPathRef source = triangle();
    const int32_t paths = live_paths();

    // While a path lives, every conversion on every thread gives it.
    Path *held = Path::new_with_dr_path(source);
    // Atomic because four threads may add to it at once.
    std::atomic<int> others{0};
    race(4, [&](int) {
        for (int i = 0; i < 2000; ++i) {
            Path *got = Path::new_with_dr_path(source);
            if (got != held)
                ++others;
            Object::unref(got);
        }
    });
    EXPECT_EQ(others.load(), 0);
    Object::unref(held);
    EXPECT_EQ(live_paths(), paths);

    // Conversions racing the last releases never get a dying path, and every path they get is whole.
    std::atomic<int> broken{0};
    race(4, [&](int) {
        for (int i = 0; i < 5000; ++i) {
            // No reference is held outside the loop now, so the count can reach zero between any
            // two turns and a lookup can meet a path being finalised. The null test comes first
            // because the others read through the pointer.
            Path *got = Path::new_with_dr_path(source);
            if (!got || got->source() != source || got->point_count() != 2 || got->codes()[3] != Path::kCodeEnd ||
                Object::ref_count(got) == 0)
                ++broken;
            Object::unref(got);
        }
    });
    EXPECT_EQ(broken.load(), 0);
    EXPECT_EQ(live_paths(), paths);
    DRPathRelease(source);
}

TEST(RenderPath, EmptyPath)
{
    DRMutablePathRef empty = DRPathCreateMutable();
    Path *path = Path::new_with_dr_path(empty);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->element_count(), 0u);
    EXPECT_EQ(path->point_count(), 0u);
    EXPECT_EQ(path->segment_count(), 0u);
    EXPECT_EQ(path->codes()[0], Path::kCodeEnd);
    EXPECT_EQ(path->segment_lengths(), nullptr);
    DRPoint out;
    // Index 0 normally means the first segment, but with no segments it is already past the end.
    EXPECT_FALSE(path->point_at(nullptr, 0, 0.5f, &out, nullptr, nullptr));
    EXPECT_EQ(shown(path), "(path)\n");
    Object::unref(path);
    DRPathRelease(empty);
}

TEST(RenderPath, Triangle)
{
    DRPathRef source = triangle();
    Path *path = Path::new_with_dr_path(source);
    EXPECT_EQ(path->segment_count(), 2u);
    EXPECT_EQ(path->element_count(), 3u);
    EXPECT_EQ(lengths_of(path), (std::vector<float>{5, 5}));
    EXPECT_EQ(path->segment_lengths(), path->segment_lengths()) << "measured once";

    DRPoint first = {-1, -1}, out = {-1, -1}, last = {-1, -1};
    double angle = 0;
    // Segment 1 is the closing line from (3, 4) to (0, 0). Halfway is (1.5, 2), and the direction
    // (-3, -4) gives the angle atan2(-4, -3).
    ASSERT_TRUE(path->point_at(&first, 1, 0.5f, &out, &last, &angle));
    EXPECT_EQ(first.x, 0);
    EXPECT_EQ(first.y, 0);
    EXPECT_EQ(out.x, 1.5f);
    EXPECT_EQ(out.y, 2.0f);
    EXPECT_EQ(last.x, 0);
    EXPECT_EQ(last.y, 0);
    // The expected angle is rounded to float first, or the exact comparison would fail on the
    // extra digits of the double.
    EXPECT_EQ(angle, double(float(std::atan2(-4.0, -3.0))));

    // Index 0 or less is the first segment; the segment count is past the end.
    for (int32_t index : {0, -3}) {
        // A quarter of the way from (0, 0) to (3, 4) is (0.75, 1).
        ASSERT_TRUE(path->point_at(nullptr, index, 0.25f, &out, nullptr, &angle)) << index;
        EXPECT_EQ(out.x, 0.75f);
        EXPECT_EQ(out.y, 1.0f);
        EXPECT_EQ(angle, double(float(std::atan2(4.0, 3.0))));
    }
    EXPECT_FALSE(path->point_at(nullptr, 2, 0.5f, &out, nullptr, nullptr));
    EXPECT_FALSE(path->point_at(nullptr, 100, 0.5f, &out, nullptr, nullptr));
    Object::unref(path);
    DRPathRelease(source);
}

TEST(RenderPath, ASegmentAfterACloseStartsAtTheSubpathStart)
{
    // move (0, 0), line (3, 4), close, line (6, 0): the graphics library draws the last line
    // from (0, 0).
    DRMutablePathRef source = DRPathCreateMutable();
    DRPathMoveToPoint(source, nullptr, 0, 0);
    DRPathAddLineToPoint(source, nullptr, 3, 4);
    DRPathCloseSubpath(source);
    DRPathAddLineToPoint(source, nullptr, 6, 0);
    // The control point equals the end point, so this curve is a straight run from (6, 0) to (6,
    // 8), of length 8.
    DRPathAddQuadCurveToPoint(source, nullptr, 6, 8, 6, 8);
    Path *path = Path::new_with_dr_path(source);
    ASSERT_EQ(path->segment_count(), 4u);
    const std::vector<float> lengths = lengths_of(path);
    ASSERT_EQ(lengths.size(), 4u);
    EXPECT_EQ(lengths[0], 5);
    EXPECT_EQ(lengths[1], 5);
    // From (0, 0) the line measures 6; had it started at (3, 4), it would measure 5.
    EXPECT_EQ(lengths[2], 6);
    EXPECT_NEAR(lengths[3], 8, 1e-6);

    DRPoint out, last;
    ASSERT_TRUE(path->point_at(nullptr, 2, 0.5f, &out, &last, nullptr));
    EXPECT_EQ(out.x, 3);
    EXPECT_EQ(out.y, 0);
    // The last point is the end of the whole path, not of the segment asked for.
    EXPECT_EQ(last.x, 6);
    EXPECT_EQ(last.y, 8);
    Object::unref(path);
    DRPathRelease(source);
}

TEST(RenderPath, SeveralSubpaths)
{
    DRMutablePathRef source = DRPathCreateMutable();
    DRPathMoveToPoint(source, nullptr, 0, 0);
    DRPathAddLineToPoint(source, nullptr, 1, 0);
    DRPathMoveToPoint(source, nullptr, 5, 5);
    DRPathAddLineToPoint(source, nullptr, 5, 8);
    DRPathCloseSubpath(source);
    Path *path = Path::new_with_dr_path(source);
    // A move makes no segment and its jump has no length: only the two lines and the close count.
    EXPECT_EQ(path->segment_count(), 3u);
    EXPECT_EQ(lengths_of(path), (std::vector<float>{1, 3, 3}));
    DRPoint first, out, last;
    ASSERT_TRUE(path->point_at(&first, 1, 0.5f, &out, &last, nullptr));
    // The first point stays that of the whole path, (0, 0), although segment 1 lies in the subpath
    // that starts at (5, 5).
    EXPECT_EQ(first.x, 0);
    EXPECT_EQ(out.x, 5);
    EXPECT_EQ(out.y, 6.5f);
    EXPECT_EQ(last.x, 5);
    EXPECT_EQ(last.y, 5);
    ASSERT_TRUE(path->point_at(nullptr, 2, 0.5f, &out, nullptr, nullptr));
    EXPECT_EQ(out.y, 6.5f);
    Object::unref(path);
    DRPathRelease(source);
}

TEST(RenderPath, AQuadraticIsTheCubicItEquals)
{
    DRMutablePathRef quadratic = DRPathCreateMutable();
    DRPathMoveToPoint(quadratic, nullptr, 0, 0);
    DRPathAddQuadCurveToPoint(quadratic, nullptr, 1, 1, 2, 0);
    DRMutablePathRef cubic = DRPathCreateMutable();
    DRPathMoveToPoint(cubic, nullptr, 0, 0);
    // Each cubic control point lies two thirds of the way from an end to the quadratic's control
    // point (1, 1): from (0, 0) that is (2/3, 2/3), from (2, 0) it is (4/3, 2/3).
    DRPathAddCurveToPoint(cubic, nullptr, 2.0f / 3, 2.0f / 3, 4.0f / 3, 2.0f / 3, 2, 0);
    Path *q = Path::new_with_dr_path(quadratic);
    Path *c = Path::new_with_dr_path(cubic);

    const TN::Render::CurvePoint curve[4] = {{0, 0}, {2.0 / 3, 2.0 / 3}, {4.0 / 3, 2.0 / 3}, {2, 0}};
    EXPECT_NEAR(q->segment_lengths()[0], TN::Render::bezier_length(curve, 1), 1e-6);
    EXPECT_NEAR(q->segment_lengths()[0], c->segment_lengths()[0], 1e-6);
    for (float f : {0.0f, 0.3f, 0.5f, 1.0f}) {
        DRPoint from_q, from_c;
        double angle_q, angle_c;
        ASSERT_TRUE(q->point_at(nullptr, 0, f, &from_q, nullptr, &angle_q));
        ASSERT_TRUE(c->point_at(nullptr, 0, f, &from_c, nullptr, &angle_c));
        EXPECT_NEAR(from_q.x, from_c.x, 1e-6) << f;
        EXPECT_NEAR(from_q.y, from_c.y, 1e-6) << f;
        EXPECT_NEAR(angle_q, angle_c, 1e-6) << f;
    }
    DRPoint middle;
    q->point_at(nullptr, 0, 0.5f, &middle, nullptr, nullptr);
    // At one half the quadratic weights its points 1/4, 1/2, 1/4: x = 0.5 + 0.5 = 1 and y = 0.5.
    EXPECT_EQ(middle.x, 1);
    EXPECT_EQ(middle.y, 0.5f);
    Object::unref(q);
    Object::unref(c);
    DRPathRelease(quadratic);
    DRPathRelease(cubic);
}

TEST(RenderPath, ThreadsMeasuringAtOnceLeaveOneArray)
{
    DRMutablePathRef source = DRPathCreateMutable();
    DRPathMoveToPoint(source, nullptr, 0, 0);
    for (int i = 0; i < 20; ++i)
        DRPathAddCurveToPoint(source, nullptr, float(i), 40, float(i + 1), -40, float(i + 1), 0);
    for (int round = 0; round < 50; ++round) {
        // A fresh copy is a different DRPath, so each round gets a path that has not been measured
        // yet.
        DRPathRef copy = DRPathCreateMutableCopy(source);
        Path *path = Path::new_with_dr_path(copy);
        const float *got[4] = {};
        // Each thread writes only its own slot, so the array needs no lock.
        race(4, [&](int i) { got[i] = path->segment_lengths(); });
        for (const float *lengths : got)
            EXPECT_EQ(lengths, got[0]) << round;
        Object::unref(path);
        DRPathRelease(copy);
    }
    DRPathRelease(source);
}

TEST(RenderPath, Show)
{
    DRMutablePathRef line = DRPathCreateMutable();
    DRPathMoveToPoint(line, nullptr, 1, 2);
    DRPathAddLineToPoint(line, nullptr, 3, 4);
    Path *path = Path::new_with_dr_path(line);
    // Coordinates come before the operator letter, and the closing bracket follows the last
    // element on the same line.
    EXPECT_EQ(shown(path), "(path\n  1 2 m\n  3 4 l)\n");

    DRMutablePathRef every = DRPathCreateMutable();
    DRPathMoveToPoint(every, nullptr, 0, 0.5f);
    DRPathAddQuadCurveToPoint(every, nullptr, 1, 2, 3, 4);
    DRPathAddCurveToPoint(every, nullptr, 5, 6, 7, 8, 9, 10);
    DRPathCloseSubpath(every);
    Path *all = Path::new_with_dr_path(every);
    EXPECT_EQ(shown(all), "(path\n  0 0.5 m\n  1 2 3 4 q\n  5 6 7 8 9 10 c\n  h)\n");
    Object::unref(path);
    Object::unref(all);
    DRPathRelease(line);
    DRPathRelease(every);
}

TEST(RenderPath, OnlyFinalizeFreesAPath)
{
    // The statement runs in a child process, so its death and the unreleased source leave this
    // process and its live count untouched.
    EXPECT_DEATH(
        {
            DRMutablePathRef source = DRPathCreateMutable();
            Object *path = Path::new_with_dr_path(source);
            delete path;
        },
        "");
}
