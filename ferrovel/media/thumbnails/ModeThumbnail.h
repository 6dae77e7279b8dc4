#pragma once

// media/thumbnails: the thumbnail page of the work area (ModeThumbnail), which shows the recordings
// of the current folder.

#include "shell/modes/ModeBase.h"

/** The thumbnail page (ModeType::thumbnail): for now an empty page of the work area. */
class ModeThumbnail : public ModeBase
{
public:
    ModeThumbnail();

    int manageFile (int fileOperationType, const String& path) override;
    void paint (Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModeThumbnail)
};
