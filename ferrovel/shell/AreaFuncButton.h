#pragma once

#include "shell/AreaBase.h"

/** The function bar along the top of the main window: for now the bar's background only. */
class AreaFuncButton : public AreaBase
{
public:
    AreaFuncButton();

    void currentFolderChanged() override;
    void currentFileChanged() override;
    void currentModeChanged() override;

    void setUploadButtonEnabled (bool enabled);

    void paint (Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AreaFuncButton)
};
