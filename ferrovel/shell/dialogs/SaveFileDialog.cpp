#include "shell/dialogs/SaveFileDialog.h"
#include "platform/display/KeyboardReturn.h"
#include "platform/display/ModalLoop.h"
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

/** The toolkit's own file chooser window, made to end as every box does. As it comes, it takes no
    notice of the window manager's close request (Alt+F4), which here cancels, as it does the
    system's save dialog; and its Cancel hides it before its run has ended, which drops the
    program's hold of the keyboard before the keyboard can go back where it was: here Cancel and a
    close end the run, and the window goes once it has ended, as OK leaves it. */
class SaveChooserWindow : public FileChooserDialogBox
{
public:
    SaveChooserWindow (const String& title, FileBrowserComponent& browser)
        : FileChooserDialogBox (title, {}, browser, false, browser.findColour (AlertWindow::backgroundColourId), nullptr)
    {
        if (auto* cancel = findButton (*this, TRANS ("Cancel")))
            cancel->onClick = [this] { exitModalState (0); };
    }

    void userTriedToCloseWindow() override { exitModalState (0); }

private:
    static Button* findButton (Component& parent, const String& text)
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* button = dynamic_cast<Button*> (child); button != nullptr && button->getButtonText() == text)
                return button;
            if (auto* found = findButton (*child, text))
                return found;
        }
        return nullptr;
    }
};

/** The toolkit's file chooser window, run as every other box runs (ModalLoop): a close request,
    however early, cancels it. */
bool chooseInWindow (const String& title, const File& initialFile, const String& filterPattern, File& chosen)
{
    // The overwrite question is asked by showSaveFileDialog, once the final name is known.
    WildcardFileFilter filter (filterPattern, {}, {});
    FileBrowserComponent browser (FileBrowserComponent::saveMode | FileBrowserComponent::canSelectFiles, initialFile,
                                  &filter, nullptr);
    KeyboardReturn keyboardReturn;   // before the window shows and takes the keyboard
    bool picked = false;
    {
        SaveChooserWindow window (title, browser);
        window.centreWithDefaultSize (nullptr);
        picked = ModalLoop::run (window) != 0;
        window.removeFromDesktop();
    }
    keyboardReturn.giveBack();

    if (picked)
        chosen = browser.getSelectedFile (0);
    return picked;
}

bool chooseWithToolkit (const String& title, const File& initialFile, const String& filterPattern, File& chosen)
{
    if (! FileChooser::isPlatformDialogAvailable())
        return chooseInWindow (title, initialFile, filterPattern, chosen);

    // The desktop's own dialog program, run by the toolkit.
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
