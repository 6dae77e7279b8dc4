/*
 * Makes a layer's property follow points that belong to another layer. did_add looks up the
 * source's handle and registers as a follower, and apply needs that handle before it does
 * anything; will_remove undoes both. On each apply the source points are converted into the
 * target's coordinates and reduced to one value, plus a transform for position when a segment or
 * quad calls for one. The number of points picks the method: one is used as it is, two form a
 * segment, and a full set forms a quad.
 */
#include "render/animation/match-move.h"

#include "render/model/layer-atoms.h"
#include "render/context/context.h"
#include "render/context/handle.h"
#include "render/update/layer-node.h"
#include "render/layers/layer.h"
#include "render/model/object-assign.h"
#include "render/model/show.h"
#include "render/model/vector.h"
#include "x-log.h"

#include <Orelith/TNTransform3D.h>

#include <cmath>
#include <cstdlib>

namespace TN {
namespace Render {

namespace {

// transform counts only when has_transform is set; value is valid in either case.
struct MatchMoveResult {
    DRPoint value;
    bool has_transform;
    TNTransform3D transform;
};

// u is not clamped, so an anchor outside 0 to 1 extends past the points.
DRPoint match_move_lerp(DRPoint a, DRPoint b, float u)
{
    return DRPoint{a.x + (b.x - a.x) * u, a.y + (b.y - a.y) * u};
}

// Two points: the point at u along the segment; for position its turn and scale.
void match_move_segment(const DRPoint *p, float u, uint16_t flags, bool position, float width, MatchMoveResult &r)
{
    r.value = match_move_lerp(p[0], p[1], u);
    if (!position || !(flags & (Animation::kAnimationClassFlag200 | Animation::kAnimationClassFlag400)))
        return;
    const double dx = double(p[1].x) - p[0].x, dy = double(p[1].y) - p[0].y;
    r.transform = TNTransform3DIdentity;
    // Scales the layer so that its width matches the segment. Points (0, 0) and (30, 40) with
    // width 100 give length 50 and scale 0.5; a zero width keeps the scale at 1.
    if ((flags & Animation::kAnimationClassFlag200) && width > 0) {
        const float scale = float(std::sqrt(dx * dx + dy * dy) / width);
        TNTransform3DMakeScale_(&r.transform, scale, scale, 1);
    }
    if (flags & Animation::kAnimationClassFlag400) {
        TNTransform3D rotation;
        TNTransform3DMakeRotation_(&rotation, std::atan2(dy, dx), 0, 0, 1);
        // The scale is equal in x and y, so it does not skew the turned layer.
        TNTransform3DConcat_(&r.transform, &r.transform, &rotation);
    }
    r.has_transform = true;
}

// Four points: the anchor's bilinear position and, for position, the bounds mapped onto the quad.
void match_move_quad(const DRPoint *p, DRPoint anchor, bool position, DRSize size, MatchMoveResult &r)
{
    // The points run around the outline, so the bottom edge goes from p[3] to p[2] to match the
    // direction of the top edge.
    const DRPoint top = match_move_lerp(p[0], p[1], anchor.x);
    const DRPoint bottom = match_move_lerp(p[3], p[2], anchor.x);
    r.value = match_move_lerp(top, bottom, anchor.y);
    TNTransform3D quad;
    // When the size is empty or the quad is degenerate, the value set above still stands and only
    // the transform is left out.
    if (!position || !(size.width > 0) || !(size.height > 0) || !MatchMoveAnimation::square_to_quad(p, &quad))
        return;
    // Layer coordinates about the anchor to the unit square, the square onto the quad, and the
    // position (written as the anchor's place) taken back out.
    TNTransform3D unit = TNTransform3DIdentity;
    // With width 200 and anchor 0.5, x from -100 to 100 maps to 0 to 1.
    unit.m11 = 1 / size.width;
    unit.m22 = 1 / size.height;
    unit.m41 = anchor.x;
    unit.m42 = anchor.y;
    TNTransform3D back = TNTransform3DIdentity;
    back.m41 = -r.value.x;
    back.m42 = -r.value.y;
    TNTransform3DConcat_(&r.transform, &unit, &quad);
    TNTransform3DConcat_(&r.transform, &r.transform, &back);
    r.has_transform = true;
}

} // namespace

MatchMoveAnimation::MatchMoveAnimation()
{
    live_count_add(type_number, 1);
}

MatchMoveAnimation::~MatchMoveAnimation()
{
    if (_source_points)
        Object::unref(_source_points);
    KeyPath::free(_key_path);
    live_count_add(type_number, -1);
}

void MatchMoveAnimation::set_source_points(Vector *points)
{
    object_assign(_source_points, points);
}

// Takes over ownership of the path. The early return for an equal word matters, since freeing the
// old path would also free the one about to be stored.
void MatchMoveAnimation::set_key_path(KeyPath path)
{
    if (path.word() == _key_path.word())
        return;
    KeyPath::free(_key_path);
    _key_path = path;
}

bool MatchMoveAnimation::is_position() const
{
    return _key_path.count() == 1 && _key_path.component(0) == kAtomPosition;
}

// Builds the matrix taking the corners (0, 0), (1, 0), (1, 1) and (0, 1) to q[0] through q[3]. On
// false, out is not written.
bool MatchMoveAnimation::square_to_quad(const DRPoint q[4], TNTransform3D *out)
{
    const double x0 = q[0].x, y0 = q[0].y, x1 = q[1].x, y1 = q[1].y;
    const double x2 = q[2].x, y2 = q[2].y, x3 = q[3].x, y3 = q[3].y;
    const double sx = x0 - x1 + x2 - x3, sy = y0 - y1 + y2 - y3;
    double a, b, d, e, g = 0, h = 0;
    // Both sums are zero exactly when the quad is a parallelogram, which needs no perspective. For
    // (0, 0), (2, 0), (3, 1), (1, 1) this gives a = 2, b = 1, d = 0, e = 1.
    if (sx == 0 && sy == 0) {
        a = x1 - x0;
        b = x3 - x0;
        d = y1 - y0;
        e = y3 - y0;
        if (a * e - b * d == 0)
            return false;
    } else {
        const double dx1 = x1 - x2, dx2 = x3 - x2, dy1 = y1 - y2, dy2 = y3 - y2;
        const double den = dx1 * dy2 - dx2 * dy1;
        if (den == 0 || !std::isfinite(den))
            return false;
        // g and h end up in m14 and m24 and provide the perspective divide. For (0, 0), (2, 0),
        // (1, 1), (0, 1) they are 0 and 1, so corner (1, 1) becomes (2, 2) / 2 = (1, 1).
        g = (sx * dy2 - dx2 * sy) / den;
        h = (dx1 * sy - sx * dy1) / den;
        a = x1 - x0 + g * x1;
        b = x3 - x0 + h * x3;
        d = y1 - y0 + g * y1;
        e = y3 - y0 + h * y3;
    }
    *out = TNTransform3D{float(a), float(d), 0, float(g), float(b), float(e), 0, float(h),
                         0,        0,        1, 0,        float(x0), float(y0), 0, 1};
    return true;
}

bool MatchMoveAnimation::prepare(Layer *)
{
    // Two floats are the least that make one point.
    if (_source_id == 0 || !_source_points || _source_points->count() < 2 || _key_path.is_null())
        return false;
    if (!is_position())
        Object::set_flags(this, kAnimationDeferred);
    return true;
}

void MatchMoveAnimation::did_add(Handle *handle)
{
    Context *context = handle ? handle->context() : nullptr;
    Handle *source = context ? context->handle_for_id(_source_id, true) : nullptr;
    if (!source)
        return;
    source->add_follower(handle);
    // Kept so that will_remove unregisters from the same handle and apply need not look it up
    // again.
    _source_handle = source;
}

void MatchMoveAnimation::will_remove(Handle *handle)
{
    if (_source_handle && handle)
        _source_handle->remove_follower(handle);
    _source_handle = nullptr;
}

void MatchMoveAnimation::apply(AnimationApplyState &state, double, int32_t)
{
    const uint16_t flags = this->flags();
    // The two flags choose the x and y components; with neither there is nothing to write.
    if (!(flags & (kAnimationClassFlag80 | kAnimationClassFlag100)) || !_source_handle || !_source_points)
        return;
    LayerNode *source = _source_handle->layer_node();
    const bool position = is_position();
    // A position is expressed in the parent's coordinates, other properties in the layer's own, so
    // the points are converted to match.
    LayerNode *target = state.layer_node ? (position ? state.layer_node->parent : state.layer_node) : nullptr;
    uint32_t n = _source_points->count() / 2;
    if (n > kMaxSourcePoints)
        n = kMaxSourcePoints;
    if (!source || !target || n == 0)
        return;
    // Three points have no method of their own, so the third is dropped and the first two act as a
    // segment.
    if (n == 3)
        n = 2;
    DRPoint points[kMaxSourcePoints];
    for (uint32_t i = 0; i < n; ++i)
        points[i] = DRPoint{(*_source_points)[2 * i], (*_source_points)[2 * i + 1]};
    LayerNode::convert_points(source, target, points, n);
    Layer *presentation = state.presentation();
    if (!presentation)
        return;

    const DRPoint anchor = position ? presentation->anchor_point() : DRPoint{0.5f, 0.5f};
    // With a single point this initial result is final: the point itself and no transform.
    MatchMoveResult result = {points[0], false, TNTransform3DIdentity};
    if (n == 2)
        match_move_segment(points, anchor.x, flags, position, presentation->size().width, result);
    else if (n == kMaxSourcePoints)
        match_move_quad(points, anchor, position, presentation->size(), result);

    // The present value is read so that a component whose flag is off can be written back
    // unchanged.
    float current[16] = {0, 0};
    float *buffer = current;
    presentation->get_values(_key_path, 16, current, &buffer);
    // get_values may point buffer at another block, which has to be freed here.
    if (buffer != current)
        std::free(buffer);
    // With only the x flag set, a point (30, 40) over a current (5, 6) writes (30, 6).
    const float value[2] = {flags & kAnimationClassFlag80 ? result.value.x : current[0],
                            flags & kAnimationClassFlag100 ? result.value.y : current[1]};
    presentation->set_values(_key_path, 0, 2, value);
    if (result.has_transform) {
        const uint32_t transform_key = kAtomTransform;
        presentation->set_values(KeyPath::make(&transform_key, 1), 0, 16, &result.transform.m11);
    }
}

void MatchMoveAnimation::show(int level, uint32_t flags)
{
    x_log("(match-move-animation");
    show_indent(level + 1);
    x_log("(sourceLayer 0x%x)", _source_id);
    show_indent(level + 1);
    x_log("(sourcePoints ");
    show_object(_source_points, level + 2, flags);
    x_log(")");
    show_indent(level + 1);
    x_log("(keyPath ");
    // The copied string belongs to this method and is released after printing.
    OBStringRef path = _key_path.copy_string();
    show_string(path);
    if (path)
        OBRelease(path);
    x_log(")");
    x_log(")");
}

} // namespace Render
} // namespace TN
