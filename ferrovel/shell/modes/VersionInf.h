#pragma once

#include "shell/dialogs/FVDialog.h"

/** The version box of the Help menu: the start-up picture at three quarters of its size with the
    program's version along its bottom, and OK. */
class VersionInf : public FVDialog
{
public:
    VersionInf();
    ~VersionInf() override;

    /** Shows the box modally, titled "Version Information". */
    static void showDialog();

    const String& getVersionText() const { return versionText; }

    void paint (Graphics& g) override;

private:
    String versionText;
    Image picture;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VersionInf)
};
