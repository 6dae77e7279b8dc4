#include "shell/widgets/BlackComponent.h"

void BlackComponent::paint (Graphics& g)
{
    paintDimmed (g);
}

void BlackComponent::paintDimmed (Graphics& g)
{
    // fillAll (Colour) would set its own opaque fill and drop an opacity set before it.
    g.setColour (Colour (0xff000000));
    g.setOpacity (0.6f);
    g.fillAll();
}
