#include "app/MainComponent.h"
#include "shell/settings/AppFolders.h"
#include "shell/settings/AppSetting.h"
#include "shell/settings/ApplicationState.h"
#include "shell/modes/AreaFuncButton.h"
#include "app/AreaWork.h"
#include "shell/recorder/AutorunInf.h"
#include "shell/widgets/BlackComponent.h"
#include "shell/settings/FirstCurrentFolder.h"
#include "shell/widgets/LayoutResizerBar.h"
#include "shell/modes/ModeType.h"
#include "app/PlayComponent.h"
#include "app/RestingTooltips.h"
#include "shell/settings/PrivateFolder.h"
#include "shell/recorder/RecorderChange.h"
#include "shell/recorder/RecorderDetection.h"
#include "shell/recorder/RecorderMovieFolders.h"
#include "media/folders/AreaFolderCtl.h"
#include "media/players/ModeEnlargeView.h"

namespace
{
constexpr int funcButtonHeight = 42;
} // namespace

MainComponent::MainComponent()
{
    createDataFolders();
    devConnection = std::make_unique<DevConnection> (this);
    prepareRecorder();
    chooseFirstCurrentFolder();

    // The title bar painter recognises the main window by a child of this name.
    setName ("FerrovelWindow");

    layout.setItemLayout (0, 150, -0.3, preferredFolderTreeWidth);
    layout.setItemLayout (1, 8, 8, 8);
    layout.setItemLayout (2, 620, -1.0, -1.0);

    areaFolderCtl = std::make_unique<AreaFolderCtl>();
    areaWork = std::make_unique<AreaWork>();
    areaFuncButton = std::make_unique<AreaFuncButton>();
    addAndMakeVisible (*areaFolderCtl);
    addAndMakeVisible (*areaWork);
    addAndMakeVisible (*areaFuncButton);

    blackComponent = std::make_unique<BlackComponent>();
    addAndMakeVisible (*blackComponent);
    blackComponent->setVisible (false);
    blackComponent->toFront (false);

    // Added last: the bar stays usable in front of the dimmer.
    resizerBar = std::make_unique<LayoutResizerBar> (&layout, 1, true, [this]
    {
        folderTreeWidth = layout.getItemCurrentAbsoluteSize (0);
        resized();
    });
    addAndMakeVisible (*resizerBar);

    modeRequests = std::make_unique<ModeRequests> (ModeRequests::Areas { areaFolderCtl.get(), areaWork.get(), areaFuncButton.get(),
                                                                         [this] (int newMode) { return areaWork->canChangeMode (newMode); } });

    setSize (getRememberedSize().getWidth(), getRememberedSize().getHeight());

    // A child of this component, in front of the others, while the pointer is in use.
    tooltips = std::make_unique<RestingTooltips> (*this, 750);

    areaFolderCtl->setRequestListener (this);
    areaWork->setRequestListener (this);
    areaFuncButton->setRequestListener (this);
}

MainComponent::~MainComponent() = default;

MainComponent::TemporaryFolderRemover::~TemporaryFolderRemover()
{
    File (getTempFolderPath (false)).deleteRecursively (false);
}

void MainComponent::createDataFolders()
{
    for (auto& path : { getUserDataFolderPath(), getSettingFolderPath(), getMediaFolderPath(),
                        getThumbnailFolderPath(), getThumbnailMediaFolderPath(), getThumbnailRecorderFolderPath() })
        File (path).createDirectory();

    // The folder tree and the destination dialogs offer the desktop as a place to save and copy
    // into; a Linux home need not have that folder, and every write there would fail.
    File::getSpecialLocation (File::userDesktopDirectory).createDirectory();

    // The temporary folder holds pieces of the user's movies: readable by the user alone.
    createPrivateFolder (File (getTempFolderPath (false)));
}

void MainComponent::prepareRecorder()
{
    auto* drive = TargetDriveAcquire::getInstance();

    if (! drive->isConnected())
        return;

    const auto root = drive->getDriveRoot();
    checkRecorderWritable (root.getFullPathName());

    if (! isRecorderWritable())
        return;

    File (getRecorderDcimPath()).createDirectory();
    AutorunInf::neutralise (root);
}

void MainComponent::chooseFirstCurrentFolder()
{
    OwnedArray<File> recorderMovieFolders;
    findRecorderMovieFolders (recorderMovieFolders);

    ApplicationState::setCurrentFolder (::chooseFirstCurrentFolder (recorderMovieFolders, File (getMediaFolderPath())));
    ApplicationState::setCurrentFileName ({});
    ApplicationState::setCurrentMode (ModeType::thumbnail);
}

//==============================================================================
bool MainComponent::requestChangeCurrentFolder (const File& folder)
{
    return modeRequests->changeCurrentFolder (folder);
}

void MainComponent::requestChangeCurrentFile (const String& fileName)
{
    modeRequests->changeCurrentFile (fileName);
}

void MainComponent::requestChangeCurrentMode_fromModeThumbnail (int mode) { modeRequests->fromModeThumbnail (mode); }
void MainComponent::requestChangeCurrentMode_fromModeEnlargeView (int mode) { modeRequests->fromModeEnlargeView (mode); }
void MainComponent::requestChangeCurrentMode_fromModeUpload (int mode) { modeRequests->fromModeUpload (mode); }
void MainComponent::requestChangeCurrentMode_fromAreaFuncButton (int mode) { modeRequests->fromAreaFuncButton (mode); }

int MainComponent::requestManageFile (int fileOperation)
{
    return areaWork->manageFile (fileOperation);
}

void MainComponent::setUploadButtonEnabled (bool enabled)
{
    areaFuncButton->setUploadButtonEnabled (enabled);
}

void MainComponent::repaintArea (int area)
{
    switch (area)
    {
        case WindowArea::functionBar: areaFuncButton->repaint(); break;
        case WindowArea::folderTree:  areaFolderCtl->repaint(); break;
        case WindowArea::workArea:    areaWork->repaint(); break;
        case WindowArea::mainWindow:  if (auto* window = getParentComponent()) window->repaint(); break;
        default: break;
    }
}

void MainComponent::setBlackComponentVisible (bool visible)
{
    blackComponent->setVisible (visible);
}

int MainComponent::getMainWindowScreenX()
{
    auto* window = getParentComponent();
    return window != nullptr ? window->getScreenX() : 0;
}

int MainComponent::getMainWindowScreenY()
{
    auto* window = getParentComponent();
    return window != nullptr ? window->getScreenY() : 0;
}

int MainComponent::getMainWindowWidth()
{
    auto* window = getParentComponent();
    return window != nullptr ? window->getWidth() : 0;
}

int MainComponent::getMainWindowHeight()
{
    auto* window = getParentComponent();
    return window != nullptr ? window->getHeight() : 0;
}

void MainComponent::openPlayComponent()
{
    // One overlay at a time: a second one would be left behind, unreachable, when the first closes.
    if (playComponent != nullptr)
        return;

    playComponent = std::make_unique<PlayComponent>();
    addAndMakeVisible (*playComponent);
    playComponent->toFront (true);
    playComponent->setBounds (getLocalBounds());
    playComponent->setRequestListener (this);
}

void MainComponent::closePlayComponent()
{
    // The overlay may be the caller (a click on its margin): it touches nothing after this call.
    playComponent.reset();

    areaWork->playComponentClosed();
}

bool MainComponent::isMouseOverLayoutResizer()
{
    const auto mouse = resizerBar->getMouseXYRelative();
    return resizerBar->contains (mouse);
}

//==============================================================================
void MainComponent::devConnectionChanged()
{
    auto* drive = TargetDriveAcquire::getInstance();
    const auto previousRoot = drive->getDriveRoot();
    drive->acquire();

    if (areaFolderCtl == nullptr)
        return;

    // Only the kind of change travels: the tree finds its recorder entry when it handles it.
    for (auto type : RecorderChange::messagesFor (previousRoot, drive->getDriveRoot()))
        areaFolderCtl->postFolderMessage (type);
}

//==============================================================================
void MainComponent::windowMoved()
{
    areaWork->windowMoved();
}

void MainComponent::stopEnlargeViewPlayback()
{
    areaWork->stopEnlargeViewPlayback();

    // The player overlay's view plays the same way: a minimised window plays neither.
    if (playComponent != nullptr)
        playComponent->getEnlargeView().stopPlayback();
}

Rectangle<int> MainComponent::getRememberedSize()
{
    if (AppSetting::fullScreenWindow)
        return { AppSetting::windowWBeforeFullScreen, AppSetting::windowHBeforeFullScreen };

    return { AppSetting::windowW, AppSetting::windowH };
}

void MainComponent::rememberSizeBeforeFullScreen (bool isFullScreen)
{
    if (! isFullScreen)
    {
        AppSetting::windowWBeforeFullScreen = getWidth();
        AppSetting::windowHBeforeFullScreen = getHeight();
    }
}

void MainComponent::windowActivityChanged (bool isActive)
{
    areaWork->windowActivityChanged (isActive);
}

//==============================================================================
void MainComponent::paint (Graphics& g)
{
    g.fillAll (Colours::transparentBlack);
}

void MainComponent::resized()
{
    Component* columns[] = { areaFolderCtl.get(), resizerBar.get(), areaWork.get() };
    const auto layOutColumns = [&]
    {
        layout.layOutComponents (columns, 3, 0, funcButtonHeight, getWidth(), getHeight() - funcButtonHeight, false, true);
    };

    // Left to itself the layout shares the width out in proportion to the preferred sizes, which gives
    // the tree less than it wants: the bar is then put at the wanted width, within the items' limits.
    layOutColumns();

    if (getWidth() > 0)
    {
        layout.setItemPosition (1, folderTreeWidth);
        layOutColumns();
    }

    areaFuncButton->setBounds (0, 0, getWidth(), funcButtonHeight);

    // The remembered size is the content size.
    AppSetting::windowW = getWidth();
    AppSetting::windowH = getHeight();

    blackComponent->setBounds (getLocalBounds());

    if (playComponent != nullptr)
        playComponent->setBounds (getLocalBounds());
}
