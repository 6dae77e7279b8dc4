/*
 * Passes mouse releases on to the listener, if one is set.
 */
#include "shell/widgets/MovieClickComponent.h"

void MovieClickComponent::mouseUp (const MouseEvent&)
{
    if (listener != nullptr)
        listener->movieClicked (this);
}
