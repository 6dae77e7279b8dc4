#pragma once

#include <JuceHeader.h>

/** The guide strip above the thumbnails: a rounded dark band with the page's guide text. */
class GuideSpace : public Component
{
public:
    GuideSpace() = default;
    void paint (Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GuideSpace)
};
