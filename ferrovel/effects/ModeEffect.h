#pragma once

#include "shell/ModeBase.h"

/** The audio effect mode (mode 4): for now an empty page. */
class ModeEffect : public ModeBase
{
public:
    ModeEffect();

    int manageFile (int fileOperationType, const String& path) override;
    void paint (Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModeEffect)
};
