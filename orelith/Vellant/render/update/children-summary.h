#ifndef ORELITH_RENDER_UPDATE_CHILDREN_SUMMARY_H
#define ORELITH_RENDER_UPDATE_CHILDREN_SUMMARY_H

#include "geometry/int-rect.h"

#include <cstdint>

namespace TN {
namespace Render {

struct LayerNode;

// What a node keeps of its children between updates so that the bounds pass need not take them
// one at a time: which children the layer-tree walk of an update updated (every other one it left
// untouched), and, while valid, what the bounds pass found of all the others - the union of their
// bounds and the result bits they report. It is valid only when each of those others took the
// unchanged path showing its committed layer, with no filters to note and no damage pending, and
// added no opaque area while the opaque shape was tracked, except ahead of the first updated child
// where the shape then grew past its limit and tracking ended: then that union, those bits and
// (for the latter) the end of tracking are all they add, and they add the same again as long as
// the walk updates exactly the same children each time and tracking starts as it did. The walk
// forgets it whenever it updates other children or rebuilds the list.
//
// Owned by its node (freed with it). Written by the update walk under the context's lock.
struct ChildrenSummary {
    static constexpr uint32_t kCapacity = 16;

    uint32_t walked_seed;          // the update whose walk updated only the walked children; 0 none
    uint32_t walked_count;
    LayerNode *walked[kCapacity];  // back-most first; good only during walked_seed's update
    // How the opaque tracking of the children's accumulation must start for the summary to hold.
    enum Opaque : uint8_t {
        kOpaqueAny,                // the children not walked add no opaque area
        kOpaqueOff,                // not tracked: they may have opaque areas
        kOpaqueEnded,              // tracked, and ended by those in front of the first walked child
    };

    bool valid;                    // rect and result stand for every child not walked
    Opaque opaque;
    IntRect rect;
    uint32_t result;
};

// The walk of update seed updated only these children of node (back-most first, still its
// children); the summary stays valid only when they are the children it leaves out.
void children_summary_note_walked(LayerNode *node, uint32_t seed, LayerNode *const *children, uint32_t count);
// The walk rebuilt the children or updated too many: nothing is known of them.
void children_summary_forget(LayerNode *node);
// The node's summary when its walk of update seed updated only the walked children, else null.
ChildrenSummary *children_summary_walked(LayerNode *node, uint32_t seed);
void children_summary_free(ChildrenSummary *summary);

} // namespace Render
} // namespace TN

#endif
