#pragma once

// media/edit: the edit mode, where a recording is trimmed, marked and saved. Start with ModeEdit.

#include "shell/modes/ModeBase.h"

/** The edit (trim) mode (ModeType::edit): for now an empty page. */
class ModeEdit : public ModeBase
{
public:
    ModeEdit();

    void windowActivityChanged (bool isActive);

    int manageFile (int fileOperationType, const String& path) override;
    void paint (Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModeEdit)
};
