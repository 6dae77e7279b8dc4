#ifndef ORELITH_RENDER_UPDATE_WALK_H
#define ORELITH_RENDER_UPDATE_WALK_H

#include "geometry/int-rect.h"
#include "geometry/shape.h"
#include "render/update/layer-node.h"

#include <Orelith/TNTransform3D.h>

#include <cstdint>

// The records of the per-frame walk: the layer-tree update (one level per node whose children are
// being rebuilt) and the bounds pass (one mapper and accumulation per visited node, adjusters on the
// mappers' chains). All of them live on the walk's stack frames.

namespace TN {
namespace Render {

class Context;
class Filter;
class Layer;

// Bits of a handle's flag word that the walk reads and writes.
enum : uint32_t {
    kWalkOldArea = 0x1,             // the area the layer covered must be redrawn
    kWalkNewArea = 0x2,             // the area it will cover must be redrawn, once bounds are known
    kWalkDeferredDamage = 0x4,      // new-area damage waits for the siblings of a sorted parent
    kWalkBoundsStale = 0x78,        // 0x8, 0x10, 0x20 and 0x40 (a descendant is stale)
    kWalkDescendantStale = 0x40,
    kWalkVisibleChanged = 0x10,
    kWalkAnimationState = 0x3f80,   // the bits animation_state gives, and 0x2000
    kWalkAnimatedBelow = 0x2000,
    kWalkInactive = 0x40000,
    kWalkNoOpaqueTracking = 0x100000,
    kWalkRevisitMask = 0x3ff8,      // any of these makes the layer visited again
    kWalkKeptFlags = 0xfef8007f,    // what of the incoming bits the new flag word keeps
    kWalkParentResult = 0x1032040,  // what a child reports to its parent level
    kWalkBoundsResult = 0x802040,   // what the bounds pass reports to the parent
    kWalkBeginBoundsMask = 0xff7fff87,
};

// One add-context call.
struct WalkContext {
    Context *context;        // the context whose tree is walked (a hosted one while its tree is)
    NodeLinks transform_layers; // flattened transform-layer nodes, one reference each
};

// The level of one node whose children are being updated.
struct WalkLevel {
    LayerNode *parent;
    double time;             // local time of the level; negative: inactive
    double next_time;        // in the level's time
    float speed;
    uint32_t passed_bits;
    uint32_t result_bits;
    bool filtered_child;
    Context *hosted;
    uint32_t instancing_depth;
    uint32_t reflection_color;
    float reflection_plane[4];
    uint8_t reflection_bits; // 0x1 reflection filter, 0x2 building reflected copies, 0x4 clips
    bool children_broken;    // a child was dropped, flattened or is not its handle's cached node
};

struct BoundsAccumulation;
struct BoundsMapper;

// A step that every rectangle of a node and its descendants passes through on its way to root space.
struct BoundsAdjuster {
    BoundsAdjuster *next;
    // rect in the adjuster's input space to its output space; acc (may be null) is the
    // accumulation of the node being mapped, pusher tells whether that node pushed the adjuster.
    void (*apply)(BoundsAdjuster *adjuster, IntRect &rect, BoundsAccumulation *acc, const BoundsMapper *mapper);
    void (*dispose)(BoundsAdjuster *adjuster);
    const BoundsMapper *owner;   // the mapper that pushed it
};

struct BoundsMapper {
    enum : uint8_t {
        kGroupChild = 0x1,       // a child draws as a group with what lies behind it
        kProvidesBackdrop = 0x2, // a child composites with or filters the backdrop
        kInsideSafeRect = 0x4,   // the content lies inside the safe rect
    };

    BoundsAdjuster *chain;
    bool has_matrix;
    TNTransform3D matrix;
    float tx, ty;
    uint32_t orientation;
    LayerNode *node;
    Layer *layer;
    float opacity;
    uint32_t bits;
    uint32_t result;
    IntRect safe;
    uint8_t flags;
};

struct BoundsAccumulation {
    IntRect rect;
    bool has_z;
    float z_min, z_max;
    Shape *opaque;           // null: opaque tracking is off
    IntRect clip_rect;
    Shape *clip_shape;       // may be null
};

// Mapping helpers of the bounds pass.
// r (in the mapper's node space) through the mapper into the space of its chain's first adjuster.
DRRect bounds_map_rect(const BoundsMapper &mapper, const DRRect &r);
// The inverse; false when the mapping cannot be inverted.
bool bounds_unmap_rect(const BoundsMapper &mapper, const DRRect &r, DRRect *out);
// True when the mapping keeps rectangles axis-aligned.
bool bounds_is_rectilinear(const BoundsMapper &mapper);
// The node's transform composed into the child's mapper (pushing a projection adjuster when both
// are projective); false when the node is turned away and not double-sided.
bool bounds_compose(BoundsMapper &child, const BoundsMapper &parent, const LayerNode *node, BoundsAdjuster *projection);
// Runs rect through the whole chain, most recent adjuster first.
void bounds_run_chain(const BoundsMapper &mapper, IntRect &rect, BoundsAccumulation *acc);
// Through the geometric adjusters only (projections), for clips.
void bounds_run_projections(const BoundsMapper &mapper, IntRect &rect);
// Pushes the adjusters a node's effects need.
void bounds_push_shadow(BoundsMapper &mapper, BoundsAdjuster *storage);
// A filter adjuster (allocated, freed by its dispose callback) on mapper's chain, mapping through
// pusher_mapping and its layer.
void bounds_push_filter(BoundsMapper &mapper, const BoundsMapper &pusher_mapping, Filter *filter);
void bounds_push_marker(BoundsMapper &mapper, BoundsAdjuster *storage);
// Disposes the adjusters of mapper's chain down to (not including) stop; the chain becomes stop.
void bounds_dispose_chain(BoundsMapper &mapper, BoundsAdjuster *stop);

// Storage for a shadow or projection adjuster on a stack frame.
struct BoundsAdjusterStorage {
    alignas(16) unsigned char bytes[256];
};

// Drops every child of the node.
void layer_walk_empty_children(LayerNode *node);
// The node flags (kDisableGroupOpacity, kDisableEdgeAA) a child takes from its parent and the
// walked context.
uint32_t layer_walk_link_flags(const LayerNode *parent, const Context *context);

// The layer a transition record shows beside its node (a transition object's snapshot of the old
// layer), or null for other records.
Layer *transition_record_layer(Object *record);
// True when the record is a transition object with an effect: the effect decides its node's bounds.
bool transition_record_has_effect(Object *record);

} // namespace Render
} // namespace TN

#endif
