/*
 * Paints the bar's background as a vertical gradient, from grey 207 at the top to 141 at the
 * bottom. Folder and file changes are both passed on to currentModeChanged, which does nothing.
 */
#include "shell/AreaFuncButton.h"

AreaFuncButton::AreaFuncButton()
{
    setName ("AreaFuncButton");
    setWantsKeyboardFocus (true);
    currentModeChanged();
}

void AreaFuncButton::currentFolderChanged() { currentModeChanged(); }
void AreaFuncButton::currentFileChanged() { currentModeChanged(); }
void AreaFuncButton::currentModeChanged() {}
void AreaFuncButton::setUploadButtonEnabled (bool) {}

void AreaFuncButton::paint (Graphics& g)
{
    g.setGradientFill (ColourGradient (Colour::greyLevel (207.0f / 255.0f), 0.0f, 0.0f,
                                       Colour::greyLevel (141.0f / 255.0f), 0.0f, (float) getHeight(), false));
    g.fillAll();
}
