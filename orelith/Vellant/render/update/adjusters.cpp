// The mappings of the bounds pass: how a rectangle of a node's space reaches the update's pixel space
// (a translation with one of eight quarter-turn orientations while transforms stay rectilinear and
// flat, a matrix otherwise) and the adjusters that grow rectangles on the way (shadows, filters) or
// carry them through a second projection.

#include "render/update/walk.h"

#include "render/model/filter-implementation.h"
#include "render/model/filter.h"
#include "render/layers/layer.h"
#include "x-alloc.h"

#include <cmath>
#include <cstring>
#include <new>

namespace TN {
namespace Render {

namespace {

// The 2x2 parts {m11, m12, m21, m22} of the eight orientation codes.
constexpr float kAdjusterOrientations[8][4] = {
    {1, 0, 0, 1}, {1, 0, 0, -1}, {-1, 0, 0, 1}, {-1, 0, 0, -1},
    {0, 1, -1, 0}, {0, -1, -1, 0}, {0, 1, 1, 0}, {0, -1, 1, 0},
};
// Points with w at or below this are behind the eye: the rectangle is then unbounded.
constexpr float kAdjusterNearW = 1e-4f;

// Adds the shadow's area to a rectangle. The mapping is a copy taken at the push, because the
// mapper itself changes as more adjusters are linked to it.
struct ShadowAdjuster : BoundsAdjuster {
    BoundsMapper mapping;
    float grow;
    DRSize offset;
};

struct FilterAdjuster : BoundsAdjuster {
    BoundsMapper mapping;
    Filter *filter;    // retained; null when the filter has no domain function
    // Not retained: the layer has to outlive the chain, since map_domain receives it on each run.
    Layer *layer;
};

// Carries a rectangle through the parent's projection after the child's own matrix has been
// applied.
struct ProjectionAdjuster : BoundsAdjuster {
    TNTransform3D matrix;
};

// Both are constructed in storage the caller provides, so they must fit. FilterAdjuster needs no
// such check because it gets a block of its own.
static_assert(sizeof(ShadowAdjuster) <= sizeof(BoundsAdjusterStorage), "shadow adjuster fits its storage");
static_assert(sizeof(ProjectionAdjuster) <= sizeof(BoundsAdjusterStorage), "projection fits its storage");

void adjuster_orientation_matrix(const BoundsMapper &m, TNTransform3D *out)
{
    const float *o = kAdjusterOrientations[m.orientation & 7];
    *out = TNTransform3DIdentity;
    out->m11 = o[0];
    out->m12 = o[1];
    out->m21 = o[2];
    out->m22 = o[3];
    // Points are row vectors, so the translation sits in the fourth row.
    out->m41 = m.tx;
    out->m42 = m.ty;
}

DRRect adjuster_project_rect(const TNTransform3D &t, const DRRect &r)
{
    const float xs[2] = {r.origin.x, r.origin.x + r.size.width};
    const float ys[2] = {r.origin.y, r.origin.y + r.size.height};
    float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (float x : xs) {
        for (float y : ys) {
            const float w = x * t.m14 + y * t.m24 + t.m44;
            // The negated test also catches a NaN w. One such corner is enough to make the whole
            // result infinite, because dividing by a tiny or negative w would give a false bound.
            if (!(w > kAdjusterNearW))
                return DRRectInfinite;
            const float px = (x * t.m11 + y * t.m21 + t.m41) / w;
            const float py = (x * t.m12 + y * t.m22 + t.m42) / w;
            x0 = std::fmin(x0, px);
            y0 = std::fmin(y0, py);
            x1 = std::fmax(x1, px);
            y1 = std::fmax(y1, py);
        }
    }
    return DRRect{{x0, y0}, {x1 - x0, y1 - y0}};
}

// The rectangle enclosing the points of the plane z = 0 that t's inverse, given as inverse, takes
// r's corners from: each corner's z is the one whose image lies on that plane (for a layer turned
// out of the screen's plane the corner at z = 0 would land elsewhere). A corner whose point lies
// behind the eye, or a plane seen edge-on, gives the infinite rectangle.
DRRect adjuster_unproject_rect(const TNTransform3D &inverse, const DRRect &r)
{
    const TNTransform3D &t = inverse;
    if (t.m13 == 0 && t.m23 == 0 && t.m43 == 0)
        return adjuster_project_rect(t, r);   // the plane z = 0 is kept: z = 0 throughout
    const float xs[2] = {r.origin.x, r.origin.x + r.size.width};
    const float ys[2] = {r.origin.y, r.origin.y + r.size.height};
    float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (float x : xs) {
        for (float y : ys) {
            // Solves x * m13 + y * m23 + z * m33 + m43 = 0 for z. With m13 = 0.5, m23 = m43 = 0
            // and m33 = 1, the corner x = 10 gets z = -5. An m33 of 0 is the edge-on plane: the
            // division gives an infinity or NaN, which the isfinite test below turns into the
            // infinite rectangle.
            const float z = -(x * t.m13 + y * t.m23 + t.m43) / t.m33;
            const float w = x * t.m14 + y * t.m24 + z * t.m34 + t.m44;
            if (!std::isfinite(z) || !(w > kAdjusterNearW))
                return DRRectInfinite;
            const float px = (x * t.m11 + y * t.m21 + z * t.m31 + t.m41) / w;
            const float py = (x * t.m12 + y * t.m22 + z * t.m32 + t.m42) / w;
            x0 = std::fmin(x0, px);
            y0 = std::fmin(y0, py);
            x1 = std::fmax(x1, px);
            y1 = std::fmax(y1, py);
        }
    }
    return DRRect{{x0, y0}, {x1 - x0, y1 - y0}};
}

bool adjuster_is_huge(const DRRect &r)
{
    // A size can stop being finite through overflow without the rectangle being the infinite one,
    // so both are tested.
    return DRRectIsInfinite(r) || !std::isfinite(r.size.width) || !std::isfinite(r.size.height);
}

IntRect adjuster_enclosing(const DRRect &r)
{
    IntRect out;
    out.set_enclosing(r);
    return out;
}

// The rectangle through an adjuster's own grow step: back to the pusher's space, changed, forward.
template <class Grow>
void adjuster_grow(const BoundsMapper &mapping, IntRect &rect, Grow grow)
{
    // An empty rectangle must stay empty: growing it would produce an area where nothing is drawn.
    if (rect.is_empty() || rect.is_infinite())
        return;
    DRRect local;
    // A mapping without inverse leaves the rectangle as it was.
    if (!bounds_unmap_rect(mapping, rect.get_rect(), &local))
        return;
    grow(local);
    if (adjuster_is_huge(local)) {
        rect = kIntRectInfinite;
        return;
    }
    rect = adjuster_enclosing(bounds_map_rect(mapping, local));
}

void adjuster_shadow_apply(BoundsAdjuster *base, IntRect &rect, BoundsAccumulation *acc, const BoundsMapper *mapper)
{
    auto *a = static_cast<ShadowAdjuster *>(base);
    auto grow = [a](DRRect &r) {
        // Negative insets enlarge. With grow 7.5 and offset (0, -3), a 100 by 50 rectangle at (0,
        // 0) gives a copy at (-7.5, -10.5) of size 115 by 65. The union keeps the original area
        // when the offset moves the copy away from it.
        DRRect copy = DRRectInset(r, -a->grow, -a->grow);
        copy.origin.x += a->offset.width;
        copy.origin.y += a->offset.height;
        r = DRRectUnion(r, copy);
    };
    adjuster_grow(a->mapping, rect, grow);
    // The accumulated clip grows too, except when the chain runs for the mapper that pushed this
    // adjuster. The owner is compared by address, so a mapper must not move while its adjusters
    // are in use.
    if (acc && a->owner != mapper)
        adjuster_grow(a->mapping, acc->clip_rect, grow);
}

void adjuster_filter_apply(BoundsAdjuster *base, IntRect &rect, BoundsAccumulation *acc, const BoundsMapper *mapper)
{
    auto *a = static_cast<FilterAdjuster *>(base);
    if (a->filter) {
        const FilterImplementation *implementation = a->filter->implementation();
        auto grow = [a, implementation](DRRect &r) { implementation->map_domain(a->filter, a->layer, &r); };
        adjuster_grow(a->mapping, rect, grow);
        if (acc && a->owner != mapper)
            adjuster_grow(a->mapping, acc->clip_rect, grow);
    }
    // Runs even with a null filter: pixels that were opaque before filtering need not be so
    // afterwards, so the area is replaced by an empty one.
    if (acc && acc->opaque) {
        shape_release(acc->opaque);
        acc->opaque = shape_empty();
    }
}

void adjuster_filter_dispose(BoundsAdjuster *base)
{
    auto *a = static_cast<FilterAdjuster *>(base);
    if (a->filter)
        Object::unref(a->filter);
    // The block came from x_alloc and placement new, so the destructor is called by hand before
    // x_free.
    a->~FilterAdjuster();
    x_free(a, sizeof(FilterAdjuster));
}

void adjuster_projection_apply(BoundsAdjuster *base, IntRect &rect, BoundsAccumulation *acc, const BoundsMapper *)
{
    auto *a = static_cast<ProjectionAdjuster *>(base);
    if (!rect.is_empty() && !rect.is_infinite())
        rect = adjuster_enclosing(adjuster_project_rect(a->matrix, rect.get_rect()));
    if (acc) {
        // Depth and opaque area were gathered before this projection and do not hold after it.
        // Dropping them claims less cover than there may be, not more.
        acc->has_z = false;
        if (acc->opaque) {
            shape_release(acc->opaque);
            acc->opaque = shape_empty();
        }
    }
}

void adjuster_marker_apply(BoundsAdjuster *, IntRect &, BoundsAccumulation *acc, const BoundsMapper *)
{
    if (acc)
        acc->has_z = false;
}

// For adjusters in caller storage, which hold no reference and no block.
void adjuster_no_dispose(BoundsAdjuster *)
{
}

// The parent's mapping as a matrix.
void adjuster_mapper_matrix(const BoundsMapper &m, TNTransform3D *out)
{
    if (m.has_matrix)
        *out = m.matrix;
    else
        adjuster_orientation_matrix(m, out);
}

bool adjuster_is_affine(const TNTransform3D &t)
{
    return t.m14 == 0 && t.m24 == 0 && t.m34 == 0 && t.m44 == 1;
}

// The orientation code of an affine, flat matrix whose 2x2 part holds only 0 and +-1; -1 for none.
int adjuster_orientation_code(const TNTransform3D &t)
{
    // m33 and m43 are not tested: for points at z = 0 under an affine matrix they cannot change x
    // or y. The comparisons are exact, so a quarter turn with a rounding error such as m11 = 1e-8
    // gets no code and keeps its matrix.
    if (!adjuster_is_affine(t) || t.m13 != 0 || t.m23 != 0 || t.m31 != 0 || t.m32 != 0)
        return -1;
    for (int code = 0; code < 8; ++code) {
        const float *o = kAdjusterOrientations[code];
        if (t.m11 == o[0] && t.m12 == o[1] && t.m21 == o[2] && t.m22 == o[3])
            return code;
    }
    return -1;
}

} // namespace

DRRect bounds_map_rect(const BoundsMapper &m, const DRRect &r)
{
    if (adjuster_is_huge(r))
        return r;
    if (m.has_matrix)
        return adjuster_project_rect(m.matrix, r);
    float x = r.origin.x, y = r.origin.y, w = r.size.width, h = r.size.height;
    uint32_t o = m.orientation & 7;
    // Codes 4 to 7 exchange the axes. The table lists them with the x sign bit inverted, so
    // flipping bit 2 lets the two sign tests below serve all eight codes. Code 4 takes (10, 20)
    // sized 30 by 40 to (-60, 10) sized 40 by 30, before the translation.
    if (o & 4) {
        std::swap(x, y);
        std::swap(w, h);
        o ^= 2;
    }
    // Mirroring turns the far edge into the near one, hence the negated x + w as the new origin.
    if (o & 2)
        x = -(x + w);
    if (o & 1)
        y = -(y + h);
    return DRRect{{x + m.tx, y + m.ty}, {w, h}};
}

bool bounds_unmap_rect(const BoundsMapper &m, const DRRect &r, DRRect *out)
{
    TNTransform3D t, inverse;
    adjuster_mapper_matrix(m, &t);
    // On false, out is left unwritten, so callers must test the result.
    if (!TNTransform3DInvert_(&inverse, &t))
        return false;
    *out = adjuster_unproject_rect(inverse, r);
    return true;
}

bool bounds_is_rectilinear(const BoundsMapper &m)
{
    // Scales have no orientation code but still keep rectangles upright, so an affine matrix
    // passes when either its diagonal or its off-diagonal pair is zero.
    return !m.has_matrix || adjuster_orientation_code(m.matrix) >= 0 ||
           (adjuster_is_affine(m.matrix) && ((m.matrix.m12 == 0 && m.matrix.m21 == 0) ||
                                             (m.matrix.m11 == 0 && m.matrix.m22 == 0)));
}

bool bounds_compose(BoundsMapper &child, const BoundsMapper &parent, const LayerNode *node, BoundsAdjuster *storage)
{
    // A plain translation under a parent without matrix only needs its offset turned by the
    // parent's orientation. With parent code 4 at (100, 50), a translation of (10, 0) puts the
    // child at (100, 60). The facing test is skipped because the z-z element is 1 on this path.
    if (!parent.has_matrix && !node->transform && node->translation[2] == 0) {
        float dx = node->translation[0], dy = node->translation[1];
        uint32_t o = parent.orientation & 7;
        if (o & 4) {
            std::swap(dx, dy);
            o ^= 2;
        }
        if (o & 2)
            dx = -dx;
        if (o & 1)
            dy = -dy;
        child.has_matrix = false;
        child.orientation = parent.orientation;
        child.tx = parent.tx + dx;
        child.ty = parent.ty + dy;
        return true;
    }
    TNTransform3D own;
    if (node->transform) {
        own = *node->transform;
    } else {
        TNTransform3DMakeTranslation_(&own, node->translation[0], node->translation[1], node->translation[2]);
    }
    TNTransform3D accumulated;
    adjuster_mapper_matrix(parent, &accumulated);
    TNTransform3D composed;
    // Two projections are not multiplied together. The child maps through its own matrix alone,
    // and the adjuster then projects the resulting flat rectangle through the parent's. The
    // storage must therefore live as long as the chain.
    if (!adjuster_is_affine(accumulated) && !adjuster_is_affine(own)) {
        auto *projection = new (storage) ProjectionAdjuster();
        projection->apply = adjuster_projection_apply;
        projection->dispose = adjuster_no_dispose;
        projection->owner = &child;
        projection->matrix = accumulated;
        // Linked in front of what child.chain already holds, so the caller has to set that chain
        // before composing.
        projection->next = child.chain;
        child.chain = projection;
        composed = own;
    } else {
        // The node's own transform comes first, then the parent's mapping.
        TNTransform3DConcat_(&composed, &own, &accumulated);
    }
    // A product that is again a quarter turn or mirror returns to the short form, which drops m33
    // and m43. The facing test below therefore reads composed: m11 = -1, m22 = 1, m33 = -1 gets
    // code 2, yet is turned away.
    const int code = adjuster_orientation_code(composed);
    if (code >= 0) {
        child.has_matrix = false;
        child.orientation = uint32_t(code);
        child.tx = composed.m41;
        child.ty = composed.m42;
    } else {
        child.has_matrix = true;
        child.matrix = composed;
    }
    // Turned away: the z-z element of the inverse is negative. A matrix without inverse is taken
    // as facing the viewer.
    const Layer *layer = node->layer;
    // A layer without ext skips the inversion and counts as facing.
    if (layer && layer->existing_ext() && !layer->is_double_sided()) {
        TNTransform3D inverse;
        if (TNTransform3DInvert_(&inverse, &composed) && inverse.m33 < 0)
            return false;
    }
    return true;
}

void bounds_run_chain(const BoundsMapper &mapper, IntRect &rect, BoundsAccumulation *acc)
{
    // Runs from the newest adjuster to the oldest, so what was pushed last changes the rectangle
    // first.
    for (BoundsAdjuster *a = mapper.chain; a; a = a->next)
        a->apply(a, rect, acc, &mapper);
}

void bounds_run_projections(const BoundsMapper &mapper, IntRect &rect)
{
    for (BoundsAdjuster *a = mapper.chain; a; a = a->next)
        if (a->apply == adjuster_projection_apply)
            a->apply(a, rect, nullptr, &mapper);
}

void bounds_push_shadow(BoundsMapper &mapper, BoundsAdjuster *storage)
{
    auto *a = new (storage) ShadowAdjuster();
    a->apply = adjuster_shadow_apply;
    a->dispose = adjuster_no_dispose;
    a->owner = &mapper;
    // Copied before the adjuster is linked. The mapper must have a layer, since radius and offset
    // are read from it below.
    a->mapping = mapper;
    a->grow = 2.5f * mapper.layer->shadow_radius();
    a->offset = mapper.layer->shadow_offset();
    a->next = mapper.chain;
    mapper.chain = a;
}

void bounds_push_filter(BoundsMapper &mapper, const BoundsMapper &pusher_mapping, Filter *filter)
{
    void *block = x_alloc(sizeof(FilterAdjuster));
    auto *a = new (block) FilterAdjuster();
    a->apply = adjuster_filter_apply;
    a->dispose = adjuster_filter_dispose;
    // Geometry, layer and owner come from the pushing mapping, while the adjuster joins the chain
    // of mapper; the two may differ.
    a->owner = &pusher_mapping;
    a->mapping = pusher_mapping;
    a->layer = pusher_mapping.layer;
    const FilterImplementation *implementation = filter->implementation();
    // Without a domain function the adjuster is still pushed, because it also has to empty the
    // opaque area.
    a->filter = implementation && implementation->map_domain ? static_cast<Filter *>(Object::ref(filter)) : nullptr;
    a->next = mapper.chain;
    mapper.chain = a;
}

void bounds_push_marker(BoundsMapper &mapper, BoundsAdjuster *storage)
{
    // A second marker directly on top of the first would clear has_z again to no effect; the
    // storage then stays unused.
    if (mapper.chain && mapper.chain->apply == adjuster_marker_apply)
        return;
    auto *a = new (storage) BoundsAdjuster();
    a->apply = adjuster_marker_apply;
    a->dispose = adjuster_no_dispose;
    a->owner = &mapper;
    a->next = mapper.chain;
    mapper.chain = a;
}

void bounds_dispose_chain(BoundsMapper &mapper, BoundsAdjuster *stop)
{
    // Stop itself stays in the chain, and a null stop empties it. A stop that is not in the chain
    // has the same effect as null.
    while (mapper.chain && mapper.chain != stop) {
        BoundsAdjuster *a = mapper.chain;
        // Unlinked before the dispose call, which may free the adjuster and its next pointer.
        mapper.chain = a->next;
        a->dispose(a);
    }
}

} // namespace Render
} // namespace TN
