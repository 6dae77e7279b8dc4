#pragma once

#include "shell/dialogs/FvFolderSelectDialogBase.h"

/** The folder dialog of saving (the edit and effect modes): a destination folder and whether only
    the sound is saved. */
class FvFolderSelectDialogSave : public FvFolderSelectDialogBase
{
public:
    FvFolderSelectDialogSave();
    ~FvFolderSelectDialogSave() override;

    /** Runs the dialog titled "Other/Dialog/SaveDlg"; true after OK. */
    bool showDialog() override;

    /** true: the sound-only toggle can be used (its state is kept); false: it is ticked and cannot be
        changed (sources that have only sound). */
    void setOnlySaveAudioEnabled (bool enabled);
    void hideOnlySaveAudioToggle();
    /** True when only the sound is to be saved. */
    bool isOnlySaveAudio() const;

    /** A free destination path in the selected folder for source (makeUniqueDestinationPath), with
        extension; empty when no folder is selected. */
    String getDestinationPath (const File& source, const String& extension) const;

    ToggleButton& getOnlySaveAudioToggle() { return *onlySaveAudioToggle; }

private:
    std::unique_ptr<ToggleButton> onlySaveAudioToggle;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FvFolderSelectDialogSave)
};
