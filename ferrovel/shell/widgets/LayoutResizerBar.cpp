/*
 * Replaces the base class's reaction to a drag, which lays out the parent, so the owner's function
 * has to do that.
 */
#include "shell/widgets/LayoutResizerBar.h"

LayoutResizerBar::LayoutResizerBar (StretchableLayoutManager* layout, int itemIndex, bool isVertical,
                                    std::function<void()> onDragged)
    : StretchableLayoutResizerBar (layout, itemIndex, isVertical), dragged (std::move (onDragged))
{
}

void LayoutResizerBar::hasBeenMoved()
{
    if (dragged != nullptr)
        dragged();
}
