/*
 * Fills its area with black; paint hands over to paintDimmed.
 */
#include "shell/BlackComponent.h"

void BlackComponent::paint (Graphics& g)
{
    paintDimmed (g);
}

void BlackComponent::paintDimmed (Graphics& g)
{
    g.setOpacity (0.6f);
    g.fillAll (Colour (0xff000000));
}
