#pragma once

#include "shell/modes/ModeBase.h"

/** The upload mode (ModeType::upload) with its wizard pages (ModeType::uploadInputInfo to
    uploadResult): for now an empty page. */
class ModeUpload : public ModeBase
{
public:
    ModeUpload();

    /** Shows the wizard page of the current mode number (6 to 8). */
    void showCurrentPage();
    void windowActivityChanged (bool isActive);

    int manageFile (int fileOperationType, const String& path) override;
    void paint (Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModeUpload)
};
