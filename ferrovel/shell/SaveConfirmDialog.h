#pragma once

#include <JuceHeader.h>

/** Asks whether to save unsaved work before it is left. */
class SaveConfirmDialog : public Component
{
public:
    SaveConfirmDialog() = default;

    /** 0 save, 1 do not save, 2 cancel. */
    int showDialog();

private:
    JUCE_DECLARE_NON_COPYABLE (SaveConfirmDialog)
};
