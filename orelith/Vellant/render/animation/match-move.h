#ifndef ORELITH_RENDER_ANIMATION_MATCH_MOVE_H
#define ORELITH_RENDER_ANIMATION_MATCH_MOVE_H

#include "render/animation/animation.h"

#include <Dravia/DRGeometry.h>
#include <Orelith/TNTransform3D.h>

namespace TN {
namespace Render {

class Vector;

// Makes a layer follow points of another layer of the same context: up to four source points,
// mapped each frame from the source layer's node into this layer's node (its parent's for
// "position"), give the value of the key path. One point is the value; two give the point at the
// anchor's x along the segment and, for "position", a rotation (kAnimationClassFlag400) and a
// uniform scale by the segment's length over the layer's width (kAnimationClassFlag200); four give
// the anchor's bilinear position in the quadrilateral and, for "position", the transform mapping
// the bounds onto it. kAnimationClassFlag80 writes x, kAnimationClassFlag100 y.
//
// Not timed: it changes only when the source moves. The source handle is linked (not retained)
// while the animation is in a handle: did_add links the two handles, will_remove unlinks them.
// Nothing in the interface makes one; the commit and tests construct it directly.
class MatchMoveAnimation : public Animation, public ObjectType<kTypeMatchMoveAnimation>, public X::Allocator {
public:
    enum : uint32_t { kMaxSourcePoints = 4 };

    MatchMoveAnimation();
    ~MatchMoveAnimation() override;

    uint32_t source_layer_id() const { return _source_id; }
    Handle *source_handle() const { return _source_handle; }
    Vector *source_points() const { return _source_points; }
    KeyPath key_path() const { return _key_path; }
    void set_source_layer_id(uint32_t id) { _source_id = id; }
    // Retains the new points and releases the old ones.
    void set_source_points(Vector *points);
    // Takes over the key path's block; the old one is freed.
    void set_key_path(KeyPath path);

    // The matrix (row vectors) mapping the unit square's corners (0 0, 1 0, 1 1, 0 1) onto quad;
    // affine when quad is a parallelogram. False when the corners are degenerate.
    static bool square_to_quad(const DRPoint quad[4], TNTransform3D *out);

    uint32_t type() const override { return type_number; }
    void show(int level, uint32_t flags) override;
    bool is_timed() const override { return false; }
    // Needs a source id, a source point and a key path; marks the animation deferred when the
    // key path is not "position".
    bool prepare(Layer *layer) override;
    void did_add(Handle *handle) override;
    void will_remove(Handle *handle) override;
    void apply(AnimationApplyState &state, double progress, int32_t iteration) override;

private:
    bool is_position() const;

    uint32_t _source_id = 0;
    Handle *_source_handle = nullptr;
    Vector *_source_points = nullptr;
    KeyPath _key_path;
};

} // namespace Render
} // namespace TN

#endif
