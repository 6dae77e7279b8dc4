// The node's note of its children between updates (see the header). The walk notes what it
// updated; the bounds pass (bounds.cpp) fills and reads the rest.

#include "render/update/children-summary.h"

#include "render/update/layer-node.h"
#include "x-alloc.h"

namespace TN {
namespace Render {

namespace {

bool children_summary_same(const ChildrenSummary *summary, LayerNode *const *children, uint32_t count)
{
    if (summary->walked_count != count)
        return false;
    for (uint32_t i = 0; i < count; ++i)
        if (summary->walked[i] != children[i])
            return false;
    return true;
}

} // namespace

void children_summary_note_walked(LayerNode *node, uint32_t seed, LayerNode *const *children, uint32_t count)
{
    ChildrenSummary *summary = node->children_summary;
    if (!summary) {
        summary = static_cast<ChildrenSummary *>(x_calloc(sizeof(ChildrenSummary)));
        if (!summary)
            return;   // no note: the bounds pass takes every child
        node->children_summary = summary;
    }
    if (count > ChildrenSummary::kCapacity) {
        children_summary_forget(node);
        return;
    }
    if (summary->valid && !children_summary_same(summary, children, count))
        summary->valid = false;
    for (uint32_t i = 0; i < count; ++i)
        summary->walked[i] = children[i];
    summary->walked_count = count;
    summary->walked_seed = seed;
}

void children_summary_forget(LayerNode *node)
{
    if (ChildrenSummary *summary = node->children_summary) {
        summary->valid = false;
        summary->walked_seed = 0;
        summary->walked_count = 0;
    }
}

ChildrenSummary *children_summary_walked(LayerNode *node, uint32_t seed)
{
    ChildrenSummary *summary = node->children_summary;
    return summary && seed != 0 && summary->walked_seed == seed ? summary : nullptr;
}

void children_summary_free(ChildrenSummary *summary)
{
    if (summary)
        x_free(summary, sizeof(ChildrenSummary));
}

} // namespace Render
} // namespace TN
