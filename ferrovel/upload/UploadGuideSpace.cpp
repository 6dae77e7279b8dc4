/*
 * Paints a band inset by 6 pixels and, over it, a title that is looked up at each paint and
 * squeezed or shortened when one line is too narrow.
 */
#include "upload/UploadGuideSpace.h"

#include "shell/l10n/LocalizeManager.h"

void UploadGuideSpace::paint (Graphics& g)
{
    const auto band = getLocalBounds().reduced (6).toFloat();
    g.setColour (Colour (60, 60, 60));
    g.fillRoundedRectangle (band, 6.0f);

    const String path ("Area/Work/Upload/ModeTitle");
    const auto* strings = LocalizeManager::getInstance();
    g.setFont (strings->getFont (path).withHeight (12.0f).boldened());
    g.setColour (Colours::white);
    g.drawFittedText (strings->getMessage (path), Rectangle<int> (24, 6, getWidth() - 12, getHeight() - 12),
                      Justification::centredLeft, 1);
}
