/*
 * Paints a fixed strip from the component's current size, fetching text and font again at each
 * paint and keeping no state.
 */
#include "media/thumbnails/GuideSpace.h"

#include "shell/l10n/LocalizeManager.h"

void GuideSpace::paint (Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.setColour (Colour (60, 60, 60));
    g.fillRoundedRectangle (Rectangle<int> (6, 6, w - 12, h - 12).toFloat(), 6.0f);

    auto* localize = LocalizeManager::getInstance();
    g.setColour (Colours::white);
    g.setFont (localize->getFont ("Area/Work/Thumbnail/Guide").withHeight (12.0f));
    g.drawFittedText (localize->getMessage ("Area/Work/Thumbnail/Guide"), 24, 6, w - 12, h - 12,
                      Justification::centredLeft, 1);

    // The same shade as ModeThumbnail's background, so the top six pixels blend into the page.
    g.setColour (Colour (38, 38, 38));
    g.fillRect (6, 0, w, 6);
}
