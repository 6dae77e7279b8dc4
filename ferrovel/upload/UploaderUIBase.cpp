#include "upload/UploaderUIBase.h"

void UploaderUIBase::showControls (Component* mode)
{
    for (auto* control : controls)
    {
        if (auto* parent = control->getParentComponent())
            parent->removeChildComponent (control);
        mode->addAndMakeVisible (control);
    }
}

void UploaderUIBase::hideControls (Component* mode)
{
    for (auto* control : controls)
    {
        control->setVisible (false);
        mode->removeChildComponent (control);
    }
}

void UploaderUIBase::placeControl (Component& control, Rectangle<int> pageBounds) const
{
    control.setBounds (pageBounds.translated (0, -scrollOffset));
}
