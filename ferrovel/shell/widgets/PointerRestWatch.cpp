#include "shell/widgets/PointerRestWatch.h"

PointerRestWatch::PointerRestWatch (Component& ownerComponent, std::function<void()> activity)
    : owner (ownerComponent), onActivity (std::move (activity))
{
    owner.addMouseListener (this, true);
    owner.addComponentListener (this);
}

PointerRestWatch::~PointerRestWatch()
{
    owner.removeMouseListener (this);
    owner.removeComponentListener (this);
}

bool PointerRestWatch::pointerHasRested()
{
    ++ticksSeen;
    const auto position = Desktop::getInstance().getMainMouseSource().getScreenPosition();
    const bool rested = position == lastPosition;
    lastPosition = position;
    return rested && Component::getNumCurrentlyModalComponents() == 0;
}
