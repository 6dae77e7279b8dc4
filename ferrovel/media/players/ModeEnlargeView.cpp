#include "media/players/ModeEnlargeView.h"
#include "shell/modes/FileOperationType.h"

ModeEnlargeView::ModeEnlargeView()
{
    setName ("ModeEnlargeView");
}

void ModeEnlargeView::windowActivityChanged (bool) {}

void ModeEnlargeView::stopPlayback() {}

int ModeEnlargeView::manageFile (int, const String&)
{
    return FileOperationType::notHandled;
}

void ModeEnlargeView::paint (Graphics& g)
{
    g.fillAll (Colour::greyLevel (38.0f / 255.0f));
}
