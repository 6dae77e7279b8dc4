#pragma once

#include <JuceHeader.h>

/** The upload mode's title strip: a rounded grey band with the mode's localised title. */
class UploadGuideSpace : public Component
{
public:
    UploadGuideSpace() { setName ("UploadGuideSpace"); }
    void paint (Graphics& g) override;
};
