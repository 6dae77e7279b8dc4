/*
 * Keeps five mode components as children and shows the one that ApplicationState's current mode
 * selects, with visibleMode pointing at it. Mode changes go through showMode, which does nothing
 * for the mode already shown, or reshowMode, which hides and shows it again so that it reloads. A
 * folder change ends on the thumbnail mode whichever mode was showing. File operations,
 * mode-change checks and window moves are passed to the visible mode alone.
 */
#include "app/AreaWork.h"
#include "shell/settings/ApplicationState.h"
#include "shell/modes/FileOperationType.h"
#include "shell/modes/ModeType.h"

AreaWork::AreaWork()
{
    // The casts give the braced list one element type, which the loop needs. Children added this
    // way stay hidden, so no mode loads before showMode picks it.
    for (auto* mode : { static_cast<ModeBase*> (&modeThumbnail), static_cast<ModeBase*> (&modeEnlargeView),
                        static_cast<ModeBase*> (&modeUpload), static_cast<ModeBase*> (&modeEdit),
                        static_cast<ModeBase*> (&modeEffect) })
        addChildComponent (mode);

    modeUpload.setWantsKeyboardFocus (true);
    modeEdit.setWantsKeyboardFocus (true);

    // The current mode must be set in ApplicationState before this object is built.
    currentModeChanged();
}

AreaWork::~AreaWork()
{
    // The modes are members: take them out of the child list before they go.
    removeAllChildren();
}

void AreaWork::currentFolderChanged()
{
    // A mode loads its content when it becomes visible: showing the page again reloads the folder.
    if (visibleMode == &modeThumbnail)
        reshowMode (modeThumbnail);
    else
        showMode (modeThumbnail);
}

void AreaWork::currentFileChanged() {}

void AreaWork::currentModeChanged()
{
    switch (ApplicationState::getCurrentMode())
    {
        case ModeType::thumbnail:   showMode (modeThumbnail); break;
        case ModeType::enlargeView: showMode (modeEnlargeView); break;
        case ModeType::effect:      showMode (modeEffect); break;
        case ModeType::edit:        showMode (modeEdit); break;

        case ModeType::upload:
            if (visibleMode == &modeUpload)
                reshowMode (modeUpload);
            else
                showMode (modeUpload);
            break;

        default:
            // Any other mode number leaves visibleMode as it was.
            modeUpload.showCurrentPage();
            break;
    }
}

void AreaWork::setRequestListener (RequestListener* listener)
{
    // The work area itself never asks for anything; only its modes do.
    AreaBase::setRequestListener (nullptr);

    for (auto* mode : { static_cast<ModeBase*> (&modeThumbnail), static_cast<ModeBase*> (&modeEnlargeView),
                        static_cast<ModeBase*> (&modeUpload), static_cast<ModeBase*> (&modeEdit),
                        static_cast<ModeBase*> (&modeEffect) })
        mode->setRequestListener (listener);
}

void AreaWork::windowMoved()
{
    if (visibleMode != nullptr)
        visibleMode->windowMoved();
}

int AreaWork::manageFile (int fileOperation)
{
    return visibleMode != nullptr ? visibleMode->manageFile (fileOperation, {})
                                  : (int) FileOperationType::notHandled;
}

bool AreaWork::canChangeMode (int newMode)
{
    return visibleMode == nullptr || visibleMode->canChangeMode (newMode);
}

void AreaWork::playComponentClosed()
{
    if (visibleMode != nullptr)
        visibleMode->playComponentClosed();
}

void AreaWork::stopEnlargeViewPlayback()
{
    modeEnlargeView.stopPlayback();
}

void AreaWork::windowActivityChanged (bool isActive)
{
    // These three are told even while hidden.
    modeEnlargeView.windowActivityChanged (isActive);
    modeEdit.windowActivityChanged (isActive);
    modeUpload.windowActivityChanged (isActive);
}

void AreaWork::paint (Graphics& g)
{
    g.fillAll (Colour (0xff90ee90));
}

void AreaWork::resized()
{
    // Hidden modes miss this resize; showMode gives them the current bounds.
    if (visibleMode != nullptr)
        visibleMode->setBounds (getLocalBounds());
}

void AreaWork::showMode (ModeBase& mode)
{
    // A request for the mode already shown leaves it as it is (hiding it would bare the background).
    if (visibleMode == &mode)
        return;

    // Bounds come first because becoming visible starts the loading. The old mode is hidden only
    // afterwards, so the background is not bared in between.
    mode.setBounds (getLocalBounds());
    mode.setVisible (true);

    if (visibleMode != nullptr)
        visibleMode->setVisible (false);

    visibleMode = &mode;
}

void AreaWork::reshowMode (ModeBase& mode)
{
    // Showing a component that is already visible changes nothing, so it must be hidden first.
    mode.setVisible (false);
    mode.setBounds (getLocalBounds());
    mode.setVisible (true);
    visibleMode = &mode;
}
