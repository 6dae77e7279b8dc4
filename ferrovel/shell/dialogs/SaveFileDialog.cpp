#include "shell/dialogs/SaveFileDialog.h"
#include "platform/files/Folders.h"

#include "shell/l10n/LocalizeManager.h"
#include "shell/dialogs/ModalDialog.h"

namespace
{
SaveFileChooser& chooserOverride()
{
    static SaveFileChooser chooser;
    return chooser;
}

String saveDialogMessage (const String& path)
{
    return LocalizeManager::getInstance()->getMessage (path);
}

bool chooseWithToolkit (const String& title, const File& initialFile, const String& filterPattern, File& chosen)
{
    // The overwrite question is asked by showSaveFileDialog, once the final name is known.
    FileChooser chooser (title, initialFile, filterPattern);

    if (! chooser.browseForFileToSave (false))
        return false;

    chosen = chooser.getResult();
    return true;
}
} // namespace

void setSaveFileChooser (SaveFileChooser chooser)
{
    chooserOverride() = std::move (chooser);
}

String withSaveExtension (const String& path, const String& extension)
{
    const auto wanted = "." + extension;
    return File (path).getFileExtension() == wanted ? path : path + wanted;
}

bool runSaveFileDialog (Component*, String& chosenPath, const String& title, const String& initialPath,
                        const String& filterPattern)
{
    const File initialFile (initialPath);
    File chosen;
    const bool picked = chooserOverride() ? chooserOverride() (title, initialFile, filterPattern, chosen)
                                          : chooseWithToolkit (title, initialFile, filterPattern, chosen);

    if (! picked || chosen == File() || chosen.getFileName().isEmpty())
        return false;

    chosenPath = chosen.getFullPathName();
    return true;
}

bool showSaveFileDialog (String& chosenPath, const String& initialPath, const String& extension, Component* owner)
{
    auto startPath = initialPath;

    for (;;)
    {
        String picked;

        if (! runSaveFileDialog (owner, picked, "Ferrovel", startPath, "*." + extension))
            return false;

        const File file (withSaveExtension (picked, extension));

        // A name in a folder that does not exist, or the name of a folder, cannot be written: the
        // dialog asks again, as the system's dialog does.
        if (! Folders::isFolder (file.getParentDirectory()))
        {
            runModalDialog (saveDialogMessage ("Other/Dialog/SaveFolderNotFound"), "", "Ferrovel", okBox, nullptr, false);
            startPath = File (initialPath).getParentDirectory().getChildFile (file.getFileName()).getFullPathName();
            continue;
        }

        if (Folders::isFolder (file))
        {
            startPath = file.getChildFile (File (initialPath).getFileName()).getFullPathName();
            continue;
        }

        if (! file.exists() || runModalDialog (saveDialogMessage ("Other/Dialog/OverwriteConfirm"), "", "Ferrovel", okCancelBox, nullptr, false) == 1)
        {
            chosenPath = file.getFullPathName();
            return true;
        }

        startPath = file.getFullPathName();
    }
}
