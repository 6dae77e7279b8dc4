#include "app/FerrovelWindow.h"
#include "shell/settings/AppSetting.h"
#include "shell/settings/ApplicationState.h"
#include "shell/widgets/FVLookAndFeel.h"
#include "app/MainComponent.h"
#include "app/MovieRuntimeProbe.h"
#include "shell/startup/SelfUpGrade.h"
#include "app/WindowStartPosition.h"

FerrovelWindow::FerrovelWindow()
    : DocumentWindow ("Ferrovel", Colours::lightgrey, DocumentWindow::allButtons, true)
{
    AppSetting::load();

    // Before it is first shown the window gets its look, its remembered size and place, and its
    // resizability: what the user sees while the checks below run is the window where it stays
    // (no bare window in the screen's corner), and it is not made again on the desktop later.
    lookAndFeel = std::make_unique<FVLookAndFeel> ("");
    setLookAndFeel (lookAndFeel.get());
    setResizable (true, true);

    // The movie runtime only shows itself inside a showing component: probe inside a blank content.
    auto* blank = new Component();
    blank->setVisible (true);
    setContentOwned (blank, false);
    const auto size = MainComponent::getRememberedSize();
    placeWindow (size.getWidth(), size.getHeight());
    setContentComponentSize (jmax (1, size.getWidth()), jmax (1, size.getHeight()));
    setVisible (true);

    const int runtimeVersion = MovieRuntimeProbe::getRuntimeVersion (*blank);

    SelfUpGrade startUpChecks;

    if (startUpChecks.checkForUpdates (runtimeVersion))
    {
        JUCEApplication::quit();
        return;
    }

    ApplicationState::setMovieVolume (AppSetting::movieVolume);

    mainComponent = new MainComponent();
    setContentOwned (mainComponent, true);

    // The window was placed before it had a main component, so its place is recorded now.
    moved();
    setFullScreen (AppSetting::fullScreenWindow);
}

FerrovelWindow::~FerrovelWindow()
{
    // After an early end the loaded volume and full-screen choice are kept as they were saved.
    if (mainComponent != nullptr)
    {
        AppSetting::movieVolume = ApplicationState::getMovieVolume();
        AppSetting::fullScreenWindow = isFullScreen();
    }

    AppSetting::save();

    // The content, and with it the main component, goes while the look it uses still exists.
    mainComponent = nullptr;
    clearContentComponent();
    setLookAndFeel (nullptr);
}

void FerrovelWindow::placeWindow (int contentWidth, int contentHeight)
{
    const bool fullScreen = AppSetting::fullScreenWindow;
    const int x = fullScreen ? AppSetting::windowXBeforeFullScreen : AppSetting::windowX;
    const int y = fullScreen ? AppSetting::windowYBeforeFullScreen : AppSetting::windowY;

    if (auto corner = WindowStartPosition::savedCorner (x, y))
    {
        setTopLeftPosition (*corner);
        return;
    }

    centreWithSize (contentWidth, contentHeight);
    const auto corner = WindowStartPosition::centredCorner (getBounds());

    if (corner != getPosition())
        setBounds (corner.x, corner.y, getWidth(), getHeight());
}

void FerrovelWindow::limitSize (int minimumWidth, int minimumHeight, int maximumWidth, int maximumHeight)
{
    sizeLimits.setSizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);
    setConstrainer (&sizeLimits);
}

void FerrovelWindow::moved()
{
    DocumentWindow::moved();

    // Until the main component is placed the window is the blank one of start-up, whose place is
    // not the user's: it would overwrite the saved one (start-up checks may run dialogs meanwhile).
    if (mainComponent == nullptr)
        return;

    AppSetting::windowX = getScreenX();
    AppSetting::windowY = getScreenY();
    mainComponent->windowMoved();
}

void FerrovelWindow::activeWindowStatusChanged()
{
    DocumentWindow::activeWindowStatusChanged();

    if (mainComponent != nullptr)
        mainComponent->windowActivityChanged (isActiveWindow());
}

void FerrovelWindow::closeButtonPressed()
{
    JUCEApplication::quit();
}

void FerrovelWindow::minimiseButtonPressed()
{
    if (mainComponent != nullptr)
        mainComponent->stopEnlargeViewPlayback();

    DocumentWindow::minimiseButtonPressed();
}

void FerrovelWindow::maximiseButtonPressed()
{
    // The blank window of a start that ends early leaves the saved geometry alone.
    if (mainComponent != nullptr)
    {
        if (! isFullScreen())
        {
            AppSetting::windowXBeforeFullScreen = getScreenX();
            AppSetting::windowYBeforeFullScreen = getScreenY();
        }

        mainComponent->rememberSizeBeforeFullScreen (isFullScreen());
    }

    DocumentWindow::maximiseButtonPressed();
}
