#pragma once

#include "shell/dialogs/FvFolderSelectDialogBase.h"

/** The folder dialog of copying thumbnails' files to a folder. */
class FvFolderSelectDialogCopy : public FvFolderSelectDialogBase
{
public:
    FvFolderSelectDialogCopy();
    ~FvFolderSelectDialogCopy() override;

    /** Runs the dialog titled "Other/Dialog/CopyDlg"; true after OK. */
    bool showDialog() override;

    /** Clears destinations, then gives one free destination path in the selected folder per
        source, in order: sources[i] with extensions[i] (makeUniqueDestinationPath, with the names
        given earlier in this call taken too, so two sources of one name get different numbers).
        True only when it gave count paths; false (and no paths) when no folder is selected or the
        lists hold fewer than count entries. */
    bool getDestinationPaths (StringArray& destinations, int count, const StringArray& extensions,
                              const OwnedArray<File>& sources) const;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FvFolderSelectDialogCopy)
};
