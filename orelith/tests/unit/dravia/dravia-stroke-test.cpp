// Stroked and dashed paths against cairo's own stroker as the independent peer: the outline filled
// with the non-zero rule, and the dashes stroked plainly, must cover the pixels cairo covers stroking
// the original path with the same width, cap, join, miter limit and dash pattern.
#include <Dravia/Dravia.h>

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Each shape is drawn by cairo twice into small A8 images and compared pixel by pixel. One image
// strokes the source path with cairo's own pen and dashes, and the other draws what the path
// functions made of it. Paths reach cairo through one element callback, and a stroke description
// supplies the same settings to both sides. Further tests probe single points, read back path
// elements, or pass bad arguments, where no image is needed.
constexpr int kSize = 120;
// Antialiased edges of two rasterisations of the same shape differ by a little coverage; a fault
// (a missing join, a wrong cap, a dash out of place) leaves whole pixels wrong.
constexpr int kEdgeTolerance = 32;
// This budget applies to a whole comparison: two pixels beyond the tolerance still pass, a third
// fails.
constexpr int kMaxEdgePixels = 2;

using PathPtr = std::unique_ptr<DRPath, decltype(&DRPathRelease)>;
// Takes over the caller's reference, so pass it only a newly created path. Null is allowed, since
// unique_ptr skips its deleter then; that lets a failed create be wrapped first and checked
// afterwards.
PathPtr own(DRPathRef path) { return PathPtr(path, DRPathRelease); }

// Callback for DRPathApply that replays one element into the cairo context passed as info.
// Elements must arrive in path order, because cairo builds each segment from its current point.
void to_cairo(void *info, const DRPathElement *e)
{
    auto *cr = static_cast<cairo_t *>(info);
    const DRPoint *p = e->points;
    switch (e->type) {
    case kDRPathElementMoveToPoint: cairo_move_to(cr, p[0].x, p[0].y); break;
    case kDRPathElementAddLineToPoint: cairo_line_to(cr, p[0].x, p[0].y); break;
    case kDRPathElementAddQuadCurveToPoint: {
        double x, y;
        // Cairo has only cubics, so the quadratic is raised a degree, and its start point must
        // come from cairo because the element holds just the control and end points. Each cubic
        // control lies two thirds of the way from an end to the quadratic's control. From (105,
        // 30) by (60, 5) to (20, 40), the controls are (75, 13.3) and (46.7, 16.7).
        cairo_get_current_point(cr, &x, &y);
        cairo_curve_to(cr, x + 2.0 / 3 * (p[0].x - x), y + 2.0 / 3 * (p[0].y - y), p[1].x + 2.0 / 3 * (p[0].x - p[1].x),
                       p[1].y + 2.0 / 3 * (p[0].y - p[1].y), p[1].x, p[1].y);
        break;
    }
    case kDRPathElementAddCurveToPoint: cairo_curve_to(cr, p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y); break;
    case kDRPathElementCloseSubpath: cairo_close_path(cr); break;
    }
}

// The coverage cairo draws into an A8 image.
std::vector<uint8_t> rasterise(const std::function<void(cairo_t *)> &draw)
{
    // A new image surface starts fully transparent and the default source is opaque black, so each
    // byte ends up as the coverage of its pixel.
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_A8, kSize, kSize);
    cairo_t *cr = cairo_create(surface);
    draw(cr);
    cairo_destroy(cr);
    // Cairo requires a flush before the pixel memory is read directly.
    cairo_surface_flush(surface);
    std::vector<uint8_t> pixels;
    // The stride is cairo's choice and may include padding. Copying kSize bytes a row drops it, so
    // pixel (x, y) is at index y * kSize + x.
    const int stride = cairo_image_surface_get_stride(surface);
    const uint8_t *data = cairo_image_surface_get_data(surface);
    for (int y = 0; y < kSize; ++y)
        pixels.insert(pixels.end(), data + y * stride, data + y * stride + kSize);
    // The data pointer belongs to the surface, so the rows have to be copied before this.
    cairo_surface_destroy(surface);
    return pixels;
}

struct Stroke
{
    double width = 8;
    DRLineCap cap = kDRLineCapButt;
    DRLineJoin join = kDRLineJoinMiter;
    double miter_limit = 10;
    // Empty means a solid line.
    std::vector<DRFloat> dashes;
    double phase = 0;
};

// Leaves the dash pattern alone, so a caller that wants dashes sets them itself.
void set_stroke(cairo_t *cr, const Stroke &s)
{
    // Both tables are indexed directly by the enum value, so their order has to match the
    // enumerators, and a value outside the three would read past the end.
    static const cairo_line_cap_t caps[] = {CAIRO_LINE_CAP_BUTT, CAIRO_LINE_CAP_ROUND, CAIRO_LINE_CAP_SQUARE};
    static const cairo_line_join_t joins[] = {CAIRO_LINE_JOIN_MITER, CAIRO_LINE_JOIN_ROUND, CAIRO_LINE_JOIN_BEVEL};
    cairo_set_line_width(cr, s.width);
    cairo_set_line_cap(cr, caps[s.cap]);
    cairo_set_line_join(cr, joins[s.join]);
    cairo_set_miter_limit(cr, s.miter_limit);
}

// Cairo stroking the original path: the peer's pixels.
std::vector<uint8_t> peer_stroke(DRPathRef path, const Stroke &s)
{
    return rasterise([&](cairo_t *cr) {
        DRPathApply(path, cr, to_cairo);
        set_stroke(cr, s);
        // Cairo takes the pattern as doubles. With no dashes the count is zero, which turns
        // dashing off.
        std::vector<double> dashes(s.dashes.begin(), s.dashes.end());
        cairo_set_dash(cr, dashes.data(), int(dashes.size()), s.phase);
        cairo_stroke(cr);
    });
}

std::vector<uint8_t> fill(DRPathRef path)
{
    return rasterise([&](cairo_t *cr) {
        DRPathApply(path, cr, to_cairo);
        // Where parts of an outline overlap in the same direction, winding keeps them filled;
        // even-odd would punch holes there.
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        cairo_fill(cr);
    });
}

// Strokes with no dash pattern, for a path already cut into dashes: each piece is an open subpath,
// so cairo puts the caps on its ends.
std::vector<uint8_t> plain_stroke(DRPathRef path, const Stroke &s)
{
    return rasterise([&](cairo_t *cr) {
        DRPathApply(path, cr, to_cairo);
        set_stroke(cr, s);
        cairo_stroke(cr);
    });
}

// Pixels that differ by more than antialiasing explains; the first of them named.
void expect_same_coverage(const std::vector<uint8_t> &got, const std::vector<uint8_t> &want, const std::string &what)
{
    // Both images must have the same size, as the loop runs over one and indexes the other. A
    // difference of exactly 32 passes, 33 counts as wrong.
    int wrong = 0, covered = 0, first = -1;
    for (size_t i = 0; i < got.size(); ++i) {
        covered += want[i] > 127;
        if (std::abs(int(got[i]) - int(want[i])) > kEdgeTolerance) {
            ++wrong;
            if (first < 0)
                first = int(i);
        }
    }
    // Guards against an empty pass: two blank images would agree perfectly.
    EXPECT_GT(covered, 0) << what << ": the peer draws nothing, the case shows nothing";
    // The message is evaluated only on failure, when first is a real index and no longer -1. Index
    // 2450 is reported as (50, 20).
    EXPECT_LE(wrong, kMaxEdgePixels) << what << ": " << wrong << " pixels differ, first at (" << first % kSize << ", "
                                     << first / kSize << ") " << int(got[size_t(first)]) << " for "
                                     << int(want[size_t(first)]);
}

PathPtr polyline(std::initializer_list<DRPoint> points, bool closed = false)
{
    DRMutablePathRef path = DRPathCreateMutable();
    for (DRPoint p : points)
        DRPathAddLineToPoint(path, nullptr, p.x, p.y);
    // Closing gives the last corner a join where an open path would have two caps.
    if (closed)
        DRPathCloseSubpath(path);
    return own(path);
}

// The cubic arrives at (105, 30) heading up and the quadratic leaves to the left, so a join
// between two curves is tested along with the curves themselves.
PathPtr curves()
{
    DRMutablePathRef path = DRPathCreateMutable();
    DRPathMoveToPoint(path, nullptr, 15, 100);
    DRPathAddCurveToPoint(path, nullptr, 20, 0, 90, 140, 105, 30);
    DRPathAddQuadCurveToPoint(path, nullptr, 60, 5, 20, 40);
    return own(path);
}

PathPtr two_subpaths()
{
    DRMutablePathRef path = DRPathCreateMutable();
    DRPathAddRect(path, nullptr, DRRectMake(20, 20, 50, 40));
    DRPathMoveToPoint(path, nullptr, 30, 100);
    DRPathAddLineToPoint(path, nullptr, 100, 80);
    DRPathAddLineToPoint(path, nullptr, 100, 30);
    return own(path);
}

// The path is a factory because PathPtr can't be copied, while the initialiser list in cases()
// copies its elements.
struct Case
{
    const char *name;
    std::function<PathPtr()> path;
    Stroke stroke;
};

std::vector<Case> cases()
{
    const auto zigzag = [] { return polyline({{15, 100}, {40, 20}, {65, 100}, {90, 20}, {110, 60}}); };
    // The arms meet at about 17 degrees, a miter ratio of 1 / sin(8.5°), about 6.7. A limit of 4
    // therefore falls back to a bevel and a limit of 20 keeps the spike, whose tip runs past the
    // right edge of the image.
    const auto sharp = [] { return polyline({{10, 30}, {110, 45}, {10, 60}}); };
    const auto line = [] { return polyline({{20, 60}, {100, 40}}); };
    // The perimeter is about 250.7. With dashes {30, 10} and phase 5 the pattern ends at 255.7,
    // which is 15.7 into a dash, and it also starts inside one. The two pieces must meet at the
    // first corner with a join, not two caps.
    const auto closed = [] { return polyline({{20, 20}, {100, 30}, {60, 100}}, true); };
    const auto dot = [] { return polyline({{60, 60}, {60, 60}}); };
    // Strokes are given as width, cap, join, miter limit, dashes, phase. A phase of -4 on {12, 6}
    // equals 14, so the line opens with a gap of 4. The single dash {9} alternates 9 on and 9 off,
    // and {0, 12} leaves only round caps, a dot every 12.
    return {
        {"LineButt", line, {10, kDRLineCapButt}},
        {"LineRound", line, {10, kDRLineCapRound}},
        {"LineSquare", line, {10, kDRLineCapSquare}},
        {"ZigzagMiter", zigzag, {8, kDRLineCapButt, kDRLineJoinMiter}},
        {"ZigzagRound", zigzag, {8, kDRLineCapRound, kDRLineJoinRound}},
        {"ZigzagBevel", zigzag, {8, kDRLineCapSquare, kDRLineJoinBevel}},
        {"SharpTurnOverMiterLimit", sharp, {8, kDRLineCapButt, kDRLineJoinMiter, 4}},
        {"SharpTurnUnderMiterLimit", sharp, {6, kDRLineCapButt, kDRLineJoinMiter, 20}},
        {"ClosedTriangleMiter", closed, {12, kDRLineCapRound, kDRLineJoinMiter}},
        {"ClosedTriangleBevel", closed, {12, kDRLineCapButt, kDRLineJoinBevel}},
        {"Curves", curves, {9, kDRLineCapRound, kDRLineJoinMiter}},
        {"CurvesThin", curves, {1.5, kDRLineCapButt, kDRLineJoinBevel}},
        {"RectAndOpenSubpath", two_subpaths, {7, kDRLineCapSquare, kDRLineJoinRound}},
        {"RoundDot", dot, {14, kDRLineCapRound}},
        {"DashedLine", line, {6, kDRLineCapButt, kDRLineJoinMiter, 10, {10, 5}}},
        {"DashedWithPhase", zigzag, {5, kDRLineCapSquare, kDRLineJoinMiter, 10, {12, 6, 3, 6}, 7}},
        {"DashedNegativePhase", zigzag, {5, kDRLineCapRound, kDRLineJoinRound, 10, {12, 6}, -4}},
        {"DashedOddCount", line, {6, kDRLineCapButt, kDRLineJoinMiter, 10, {9}}},
        {"DashedZeroLengthDots", line, {8, kDRLineCapRound, kDRLineJoinMiter, 10, {0, 12}}},
        {"DashedClosedThroughStart", closed, {8, kDRLineCapButt, kDRLineJoinMiter, 10, {30, 10}, 5}},
        {"DashedCurves", curves, {5, kDRLineCapRound, kDRLineJoinRound, 10, {15, 7}}},
    };
}

TEST(DraviaStroke, OutlineFillsWhatCairoStrokes)
{
    for (const Case &c : cases()) {
        PathPtr path = c.path();
        const Stroke &s = c.stroke;
        const std::vector<uint8_t> want = peer_stroke(path.get(), s);
        // A solid case gets a plain copy, so the steps below are the same for both kinds.
        PathPtr dashed = own(s.dashes.empty() ? DRPathCreateMutableCopy(path.get())
                                              : DRPathCreateDashedPath(path.get(), nullptr, DRFloat(s.phase),
                                                                       s.dashes.data(), s.dashes.size()));
        // A null path would be used by the next calls, so this stops the whole test, including the
        // cases still to come.
        ASSERT_NE(dashed, nullptr) << c.name;
        // Checks the dash cutting by itself with cairo's pen. If this passes and the outline check
        // fails, the fault lies in the outlining.
        if (!s.dashes.empty())
            expect_same_coverage(plain_stroke(dashed.get(), s), want, std::string(c.name) + " dashes stroked");
        PathPtr outline = own(DRPathCreateStrokedPath(dashed.get(), nullptr, DRFloat(s.width), s.cap, s.join,
                                                      DRFloat(s.miter_limit)));
        ASSERT_NE(outline, nullptr) << c.name;
        expect_same_coverage(fill(outline.get()), want, std::string(c.name) + " outline filled");
    }
}

// The transform maps the points first; the width is measured after it.
TEST(DraviaStroke, TransformMapsThePathBeforeStroking)
{
    PathPtr path = polyline({{10, 10}, {40, 10}, {40, 30}});
    // The scale acts before the translation: (10, 10) becomes (2 * 10 + 5, 2 * 10 + 7) = (25, 27),
    // the first point of the mapped path below.
    const DRAffineTransform m = DRAffineTransformScale(DRAffineTransformMakeTranslation(5, 7), 2, 2);
    PathPtr outline = own(DRPathCreateStrokedPath(path.get(), &m, 6, kDRLineCapButt, kDRLineJoinMiter, 10));
    PathPtr mapped = polyline({{25, 27}, {85, 27}, {85, 67}});
    // The peer strokes at 6. Had the transform scaled the pen as well, the outline would be 12
    // wide.
    expect_same_coverage(fill(outline.get()), peer_stroke(mapped.get(), Stroke{6}), "scaled");
}

TEST(DraviaStroke, ContainsPointFollowsTheOutline)
{
    PathPtr corner = polyline({{20, 20}, {100, 20}, {100, 100}});
    // Half the width is 5, so the miter reaches the corner (105, 15), while the bevel cuts
    // straight from (100, 15) to (105, 20). The probe (104, 16) lies between the two.
    PathPtr miter = own(DRPathCreateStrokedPath(corner.get(), nullptr, 10, kDRLineCapButt, kDRLineJoinMiter, 10));
    PathPtr bevel = own(DRPathCreateStrokedPath(corner.get(), nullptr, 10, kDRLineCapButt, kDRLineJoinBevel, 10));
    struct Probe
    {
        DRPoint point;
        bool in_miter, in_bevel;
    } probes[] = {
        {{60, 20}, true, true},     // on the line
        {{60, 24}, true, true},     // inside the half width
        {{60, 26}, false, false},   // beyond it
        {{104, 16}, true, false},   // the miter's corner, cut by the bevel
        {{18, 20}, false, false},   // before a butt cap
        {{100, 102}, false, false}, // after the other
    };
    for (const Probe &p : probes) {
        EXPECT_EQ(DRPathContainsPoint(miter.get(), nullptr, p.point, false), p.in_miter) << p.point.x << "," << p.point.y;
        EXPECT_EQ(DRPathContainsPoint(bevel.get(), nullptr, p.point, false), p.in_bevel) << p.point.x << "," << p.point.y;
    }
    // A one-point subpath with square caps is an axis-aligned square of the width (cairo's image
    // stroker draws nothing there, so this is checked by points).
    PathPtr dot = polyline({{60, 60}, {60, 60}});
    // The square spans 53 to 67 on both axes. The point (66, 66) is about 8.5 from the centre, so
    // a round cap of radius 7 would miss it.
    PathPtr square = own(DRPathCreateStrokedPath(dot.get(), nullptr, 14, kDRLineCapSquare, kDRLineJoinMiter, 10));
    EXPECT_TRUE(DRPathContainsPoint(square.get(), nullptr, DRPointMake(66, 66), false));
    EXPECT_FALSE(DRPathContainsPoint(square.get(), nullptr, DRPointMake(68, 60), false));

    // Dashes 20 on, 20 off from the start: (30, 20) is in a dash, (50, 20) in a gap.
    const DRFloat dashes[] = {20, 20};
    PathPtr dashed = own(DRPathCreateDashedPath(corner.get(), nullptr, 0, dashes, 2));
    PathPtr outline = own(DRPathCreateStrokedPath(dashed.get(), nullptr, 4, kDRLineCapButt, kDRLineJoinMiter, 10));
    EXPECT_TRUE(DRPathContainsPoint(outline.get(), nullptr, DRPointMake(30, 20), false));
    EXPECT_FALSE(DRPathContainsPoint(outline.get(), nullptr, DRPointMake(50, 20), false));
}

TEST(DraviaStroke, DashedPathIsOpenSubpathsOfLines)
{
    PathPtr line = polyline({{0, 0}, {50, 0}});
    const DRFloat dashes[] = {10, 5};
    PathPtr dashed = own(DRPathCreateDashedPath(line.get(), nullptr, 3, dashes, 2));
    // Moves are stored as negated x and lines as plain x, so one list shows both the positions and
    // the kinds. The leading -0 compares equal to 0.
    std::vector<float> xs;
    DRPathApply(dashed.get(), &xs, [](void *info, const DRPathElement *e) {
        static_cast<std::vector<float> *>(info)->push_back(e->type == kDRPathElementMoveToPoint ? -e->points[0].x
                                                                                                  : e->points[0].x);
    });
    // Starting 3 into the first dash: 0-7, gap, 12-22, gap, 27-37, gap, 42-50 (moves negated).
    EXPECT_EQ(xs, (std::vector<float>{-0, 7, -12, 22, -27, 37, -42, 50}));
    // A closed subpath under an all-on pattern stays closed; no dashes copies the path.
    PathPtr square = polyline({{0, 0}, {10, 0}, {10, 10}}, true);
    // The whole perimeter is about 34, so the first dash of 1000 never reaches its gap.
    const DRFloat long_dash[] = {1000, 1};
    PathPtr whole = own(DRPathCreateDashedPath(square.get(), nullptr, 0, long_dash, 2));
    PathPtr copy = own(DRPathCreateDashedPath(square.get(), nullptr, 0, nullptr, 0));
    EXPECT_TRUE(DRPathEqualToPath(copy.get(), square.get()));
    std::vector<float> types;
    DRPathApply(whole.get(), &types, [](void *info, const DRPathElement *e) {
        static_cast<std::vector<float> *>(info)->push_back(float(e->type));
    });
    EXPECT_EQ(types, (std::vector<float>{0, 1, 1, 1, 4}));
}

TEST(DraviaStroke, InvalidArgumentsGiveNull)
{
    PathPtr line = polyline({{0, 0}, {50, 0}});
    // NaN fails every ordered comparison, so a test such as width < 0 alone would let it through.
    const DRFloat nan = NAN, inf = INFINITY;
    EXPECT_EQ(DRPathCreateStrokedPath(nullptr, nullptr, 1, kDRLineCapButt, kDRLineJoinMiter, 10), nullptr);
    EXPECT_EQ(DRPathCreateStrokedPath(line.get(), nullptr, -1, kDRLineCapButt, kDRLineJoinMiter, 10), nullptr);
    EXPECT_EQ(DRPathCreateStrokedPath(line.get(), nullptr, nan, kDRLineCapButt, kDRLineJoinMiter, 10), nullptr);
    EXPECT_EQ(DRPathCreateStrokedPath(line.get(), nullptr, inf, kDRLineCapButt, kDRLineJoinMiter, 10), nullptr);
    EXPECT_EQ(DRPathCreateStrokedPath(line.get(), nullptr, 1, kDRLineCapButt, kDRLineJoinMiter, nan), nullptr);
    EXPECT_EQ(DRPathCreateStrokedPath(line.get(), nullptr, 1, DRLineCap(7), kDRLineJoinMiter, 10), nullptr);
    EXPECT_EQ(DRPathCreateStrokedPath(line.get(), nullptr, 1, kDRLineCapButt, DRLineJoin(-1), 10), nullptr);
    // Zero width is valid, unlike a negative one: the result is an empty path, not null.
    PathPtr thin = own(DRPathCreateStrokedPath(line.get(), nullptr, 0, kDRLineCapRound, kDRLineJoinMiter, 10));
    ASSERT_NE(thin, nullptr);
    EXPECT_TRUE(DRPathIsEmpty(thin.get()));

    // A zero entry is fine beside a positive one, as in {0, 12} above, but an all-zero pattern
    // would never advance along the path.
    const DRFloat ok[] = {4, 2}, negative[] = {4, -1}, zeros[] = {0, 0}, not_finite[] = {4, nan};
    EXPECT_EQ(DRPathCreateDashedPath(nullptr, nullptr, 0, ok, 2), nullptr);
    // A null pattern is refused only with a nonzero count; with count zero it means no dashes.
    EXPECT_EQ(DRPathCreateDashedPath(line.get(), nullptr, 0, nullptr, 2), nullptr);
    EXPECT_EQ(DRPathCreateDashedPath(line.get(), nullptr, nan, ok, 2), nullptr);
    EXPECT_EQ(DRPathCreateDashedPath(line.get(), nullptr, inf, ok, 2), nullptr);
    EXPECT_EQ(DRPathCreateDashedPath(line.get(), nullptr, 0, negative, 2), nullptr);
    EXPECT_EQ(DRPathCreateDashedPath(line.get(), nullptr, 0, zeros, 2), nullptr);
    EXPECT_EQ(DRPathCreateDashedPath(line.get(), nullptr, 0, not_finite, 2), nullptr);
    // A tiny pattern over a huge line fails rather than running on.
    PathPtr huge = polyline({{0, 0}, {1e6f, 0}});
    // One period is 0.02, so a line of 1e6 would need about 50 million dashes.
    const DRFloat tiny[] = {0.01f, 0.01f};
    EXPECT_EQ(DRPathCreateDashedPath(huge.get(), nullptr, 0, tiny, 2), nullptr);
    // An empty path stays empty.
    PathPtr empty = own(DRPathCreateMutable());
    PathPtr none = own(DRPathCreateDashedPath(empty.get(), nullptr, 0, ok, 2));
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(DRPathIsEmpty(none.get()));
}

} // namespace
