/*
 * Builds a bar of four mode buttons and a Help button, and keeps their enabling and marks in step
 * with ApplicationState. A click on a mode button only sends a request to the listener; the bar
 * then reads the stored mode again, so a refused change leaves the old mark in place. Folder, file
 * and mode notices all end in currentModeChanged, which works everything out afresh and therefore
 * needs the state to be stored before the notice is sent. Tooltips are blanked while a button is
 * pressed and put back once the mouse is elsewhere. The Help menu is shown and handled in one
 * call.
 */
#include "shell/modes/AreaFuncButton.h"
#include "platform/files/Folders.h"
#include "platform/process/DetachedProgram.h"

#include "shell/settings/AppFolders.h"
#include "shell/settings/AppSetting.h"
#include "shell/settings/ApplicationState.h"
#include "shell/l10n/LocalizeManager.h"
#include "shell/modes/ModeType.h"
#include "shell/modes/VersionInf.h"

#include <BinaryData.h>

namespace
{
// Ids start at 1 because a popup menu returns 0 when it is dismissed without a choice.
enum HelpMenuItem
{
    sysVerupItem = 1,
    firmVerupItem = 2,
    helpItem = 3,
    versionItem = 4
};

// A function-local static is built on first use, so the runner can be set before any bar exists.
// It is shared by all bars, and while it is empty the toolkit shows the menu.
AreaFuncButton::MenuRunner& menuRunner()
{
    static AreaFuncButton::MenuRunner runner;
    return runner;
}

AreaFuncButton::DocumentOpener& documentOpener()
{
    static AreaFuncButton::DocumentOpener opener;
    return opener;
}

// Embedded resources are looked up by identifier, where a dot cannot stand: "help_normal.png" is
// sought as "help_normal_png". An unknown name gives a null image.
Image loadPicture (const String& name)
{
    int size = 0;
    const auto resource = name.replaceCharacter ('.', '_');

    if (const auto* data = BinaryData::getNamedResource (resource.toRawUTF8(), size))
        return ImageCache::getFromMemory (data, size);

    return {};
}

// Expects the extension in lower case with its dot, as currentFileExtension returns it.
bool isSoundExtension (const String& extension)
{
    return extension == ".mp3" || extension == ".wav" || extension == ".m4a";
}

String message (const String& path)
{
    return LocalizeManager::getInstance()->getMessage (path);
}

/** Disables the button without leaving the toolkit's click flash behind: a click whose press was
    never painted (a quick tap) makes the toolkit show the button pressed, ticking every 100 ms until
    it has painted that while enabled, so a button disabled by its own click would tick for as long
    as it stays disabled. The flash ends as it ends when a button is hidden. */
void disableWithoutFlash (Button& button)
{
    button.setEnabled (false);
    static_cast<Component&> (button).visibilityChanged();
}
} // namespace

void AreaFuncButton::setHelpMenuRunner (MenuRunner runner)    { menuRunner() = std::move (runner); }
void AreaFuncButton::setDocumentOpener (DocumentOpener opener) { documentOpener() = std::move (opener); }

AreaFuncButton::AreaFuncButton()
{
    setName ("AreaFuncButton");

    // The Japanese pictures carry Japanese captions; every other language gets the English set.
    const String language = LocalizeManager::getInstance()->getLanguage() == "jp" ? "jp" : "en";
    int index = 0;

    // The nesting fixes each picture's index as 3 * mode + state: the pressed picture of "edit" is
    // 3 * 2 + 1 = 7. The first-picture numbers given to makeButton below rely on this order, so
    // both must change together.
    for (const auto* mode : { "view", "effect", "edit", "upload" })
        for (const auto* state : { "normal", "pressed", "current" })
            pictures[(size_t) index++] = loadPicture (String ("func_") + mode + "_" + language + "_" + state + ".png");

    // The four modes have filled 0 to 11, so Help takes 12 and 13.
    pictures[(size_t) index++] = loadPicture ("help_normal.png");
    pictures[(size_t) index] = loadPicture ("help_pressed.png");

    for (size_t i = 0; i < pictures.size(); ++i)
    {
        drawables[i] = std::make_unique<DrawableImage>();
        drawables[i]->setImage (pictures[i]);
    }

    viewButton   = makeButton ("View", 0, true, "Area/FuncButton/ToolTipView");
    effectButton = makeButton ("Effect", 3, true, "Area/FuncButton/ToolTipEffect");
    editButton   = makeButton ("Edit", 6, true, "Area/FuncButton/ToolTipEdit");
    uploadButton = makeButton ("Upload", 9, true, "Area/FuncButton/ToolTipUpload");
    helpButton   = makeButton ("Help", 12, false, "Area/FuncButton/ToolTipHelp");

    setWantsKeyboardFocus (true);
    // Must follow the makeButton calls, since it uses all four mode buttons without testing for
    // null.
    currentModeChanged();
}

AreaFuncButton::~AreaFuncButton() = default;

// Takes the normal picture at firstPicture and the pressed one right after it; a mode button also
// needs its current picture at firstPicture + 2. The bar adds the button as a child without owning
// it, so the caller has to keep the returned pointer for as long as the button is to show.
std::unique_ptr<DrawableButton> AreaFuncButton::makeButton (const String& name, int firstPicture, bool modeButton,
                                                            const String& tooltipPath)
{
    auto button = std::make_unique<DrawableButton> (name, DrawableButton::ImageRaw);
    auto* normal = drawables[(size_t) firstPicture].get();
    auto* pressed = drawables[(size_t) firstPicture + 1].get();

    if (modeButton)
    {
        // No hover picture; the current picture in every toggled-on state, disabled included.
        auto* current = drawables[(size_t) firstPicture + 2].get();
        button->setImages (normal, nullptr, pressed, nullptr, current, current, current, current);
        button->setClickingTogglesState (true);
    }
    else
    {
        button->setImages (normal, nullptr, pressed);
    }

    button->setWantsKeyboardFocus (false);
    button->setTooltip (message (tooltipPath));
    button->addListener (this);
    addAndMakeVisible (button.get());
    return button;
}

void AreaFuncButton::currentFolderChanged() { currentModeChanged(); }
void AreaFuncButton::currentFileChanged()   { currentModeChanged(); }

String AreaFuncButton::currentFileExtension() const
{
    // Without a current file there is no extension, whatever the current folder is called.
    const auto& name = ApplicationState::getCurrentFileName();

    if (name.isEmpty())
        return {};

    const auto file = ApplicationState::getCurrentFolder().getChildFile (name);
    // The extension keeps its dot and is lowered for comparing: "Clip.MP3" gives ".mp3". A folder
    // named "Trip.mov" gives an empty string.
    return Folders::isFolder (file) ? String() : file.getFileExtension().toLowerCase();
}

bool AreaFuncButton::currentFileCannotBeUploaded() const
{
    // Sound files are never uploaded, and neither is a folder, whatever it is called.
    const auto& name = ApplicationState::getCurrentFileName();

    // The folder needs its own test because currentFileExtension returns an empty string for it,
    // which the sound test lets through.
    return isSoundExtension (currentFileExtension())
        || (name.isNotEmpty() && Folders::isFolder (ApplicationState::getCurrentFolder().getChildFile (name)));
}

// Starts from a clean slate, then applies the file rules and last the mark of the current mode.
// That order matters: the current mode's button ends up disabled, and the file rules would enable
// it again if they ran afterwards.
void AreaFuncButton::currentModeChanged()
{
    // Without notification, clearing the marks cannot come back as a click and start a mode
    // request.
    for (auto* button : { viewButton.get(), effectButton.get(), editButton.get(), uploadButton.get() })
        button->setToggleState (false, dontSendNotification);

    const bool hasFile = ApplicationState::getCurrentFileName().isNotEmpty();
    viewButton->setEnabled (true);
    effectButton->setEnabled (hasFile);
    editButton->setEnabled (hasFile);
    uploadButton->setEnabled (hasFile);

    if (currentFileCannotBeUploaded())
        uploadButton->setEnabled (false);
    else if (currentFileExtension() == ".mov")
        uploadButton->setEnabled (true);

    DrawableButton* current = nullptr;

    // The upload mode and its three further pages share the Upload button. Modes not listed here
    // leave every button unmarked.
    switch (ApplicationState::getCurrentMode())
    {
        case ModeType::thumbnail:       current = viewButton.get(); break;
        case ModeType::upload:
        case ModeType::uploadInputInfo:
        case ModeType::uploadLogin:
        case ModeType::uploadResult:    current = uploadButton.get(); break;
        case ModeType::effect:          current = effectButton.get(); break;
        case ModeType::edit:            current = editButton.get(); break;
        default:                        break;
    }

    if (current != nullptr)
    {
        current->setToggleState (true, dontSendNotification);
        disableWithoutFlash (*current);
    }
}

// The setting lasts until the next currentModeChanged, which works the button out again from the
// stored file and mode.
void AreaFuncButton::setUploadButtonEnabled (bool enabled)
{
    uploadButton->setEnabled (enabled && ! currentFileCannotBeUploaded());
}

void AreaFuncButton::buttonClicked (Button* button)
{
    // Help changes no mode, so it returns before the marks and the listener are touched.
    if (button == helpButton.get())
    {
        showHelpMenu();
        return;
    }

    int mode = ModeType::none;

    // Effect and Edit yield none when their own mode is already current, so such a click only
    // refreshes the marks and sends no request.
    if (button == viewButton.get())
        mode = ModeType::thumbnail;
    else if (button == effectButton.get())
        mode = ApplicationState::getCurrentMode() == ModeType::effect ? ModeType::none : ModeType::effect;
    else if (button == editButton.get())
        mode = ApplicationState::getCurrentMode() == ModeType::edit ? ModeType::none : ModeType::edit;
    else if (button == uploadButton.get())
        mode = ModeType::upload;

    // The click toggled its button on: until the change is accepted (a mode may first ask or
    // refuse with a message box), the marks stay those of the stored mode.
    currentModeChanged();

    if (mode == ModeType::none)
        return;

    if (requestListener != nullptr)
        requestListener->requestChangeCurrentMode_fromAreaFuncButton (mode);

    // The marks follow the stored mode: the new one when the change was accepted.
    currentModeChanged();
}

// Help is left out, so the tooltip handling below never blanks its text.
bool AreaFuncButton::isModeButton (Button* button) const
{
    return button == viewButton.get() || button == effectButton.get()
        || button == editButton.get() || button == uploadButton.get();
}

String AreaFuncButton::tooltipFor (Button* button) const
{
    if (button == viewButton.get())   return message ("Area/FuncButton/ToolTipView");
    if (button == effectButton.get()) return message ("Area/FuncButton/ToolTipEffect");
    if (button == editButton.get())   return message ("Area/FuncButton/ToolTipEdit");
    if (button == uploadButton.get()) return message ("Area/FuncButton/ToolTipUpload");
    return {};
}

void AreaFuncButton::buttonStateChanged (Button* button)
{
    // A tooltip must not pop up over the button that was just clicked: it stays hidden until the
    // mouse has left the button.
    if (! isModeButton (button))
        return;

    const auto text = tooltipFor (button);
    const bool mouseInside = button->getLocalBounds().contains (button->getMouseXYRelative());

    // The mouse is now over this button, so another one blanked earlier may have its text back.
    // This button is skipped there, because the mouse is inside it.
    if (mouseInside)
        restoreTooltips();

    // On release with the mouse still inside, neither branch applies and the tooltip stays empty.
    // It returns with a later state change outside the button or through restoreTooltips.
    if (button->isDown())
        button->setTooltip ({});
    else if (! mouseInside)
        button->setTooltip (text);
}

// A button disabled by its own click may report no state change when the mouse leaves it; movement
// over the bar itself then brings its tooltip back.
void AreaFuncButton::mouseMove (const MouseEvent&)
{
    restoreTooltips();
}

void AreaFuncButton::restoreTooltips()
{
    // An empty tooltip is the sign that it was blanked, so no separate flag is kept.
    for (auto* button : { viewButton.get(), effectButton.get(), editButton.get(), uploadButton.get() })
        if (button->getTooltip().isEmpty() && ! button->getLocalBounds().contains (button->getMouseXYRelative()))
            button->setTooltip (tooltipFor (button));
}

void AreaFuncButton::showHelpMenu()
{
    PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());
    // The last argument is the tick, read from the setting each time the menu is built; choosing
    // the item flips that setting.
    menu.addItem (sysVerupItem, message ("Area/FuncButton/Menu/SysVerupDialog"), true, AppSetting::showSysVerupDialog);
    menu.addItem (firmVerupItem, message ("Area/FuncButton/Menu/FirmVerupDialog"), true, AppSetting::showFirmVerupDialog);
    menu.addSeparator();
    menu.addItem (helpItem, message ("Area/FuncButton/Menu/Help"));
    menu.addItem (versionItem, message ("Area/FuncButton/Menu/Version"));

    // Either way the call returns only after the menu has closed; 0 for no choice falls through to
    // the default case of handleHelpMenuItem.
    const int chosen = menuRunner() ? menuRunner() (menu) : menu.show();
    handleHelpMenuItem (chosen);
}

void AreaFuncButton::handleHelpMenuItem (int itemId)
{
    switch (itemId)
    {
        case sysVerupItem:
            AppSetting::showSysVerupDialog = ! AppSetting::showSysVerupDialog;
            break;

        case firmVerupItem:
            AppSetting::showFirmVerupDialog = ! AppSetting::showFirmVerupDialog;
            break;

        case helpItem:
        {
            const auto document = File (getApplicationFolderPath())
                                      .getChildFile (LocalizeManager::getInstance()->getDocumentationPath());

            // Neither opener is handed a path that is not an existing file.
            if (! document.existsAsFile())
                break;

            if (documentOpener())
                documentOpener() (document);
            else
                DetachedProgram::openWithDesktopHandler (document);

            break;
        }

        case versionItem:
            VersionInf::showDialog();
            break;

        default:
            break;
    }
}

void AreaFuncButton::paint (Graphics& g)
{
    // Both end points have x = 0, so the grey runs straight down, from level 207 at the top edge
    // to 141 at the bottom.
    g.setGradientFill (ColourGradient (Colour::greyLevel (207.0f / 255.0f), 0.0f, 0.0f,
                                       Colour::greyLevel (141.0f / 255.0f), 0.0f, (float) getHeight(), false));
    g.fillAll();
}

void AreaFuncButton::resized()
{
    // 242 is half of four buttons 121 wide, which centres the row: in a bar 800 wide they start at
    // 158, 279, 400 and 521 and end at 642. Pictures of another width would shift the row off
    // centre.
    int x = getWidth() / 2 - 242;
    const int y = (getHeight() - 32) / 2;

    // On screen Edit comes before Effect, unlike in the picture order, so this list must not be
    // used to work out picture indices.
    for (auto* button : { viewButton.get(), editButton.get(), effectButton.get(), uploadButton.get() })
    {
        const auto* picture = button->getNormalImage();
        const int width = picture != nullptr ? picture->getWidth() : 121;
        const int height = picture != nullptr ? picture->getHeight() : 32;
        button->setBounds (x, y, width, height);
        x += width;
    }

    // Starting 46 from the right edge with a width of 28 leaves a margin of 18.
    helpButton->setBounds (getWidth() - 46, (getHeight() - 24) / 2, 28, 24);
}
