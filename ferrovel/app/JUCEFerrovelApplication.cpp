#include "app/JUCEFerrovelApplication.h"
#include "app/FerrovelWindow.h"
#include "app/Splash.h"
#include "platform/display/QueuedWindowEvents.h"
#include "platform/process/QuitSignals.h"
#include "upload/YouTubeUploader.h"

JUCEFerrovelApplication::JUCEFerrovelApplication() = default;
JUCEFerrovelApplication::~JUCEFerrovelApplication() = default;

void JUCEFerrovelApplication::initialise (const String&)
{
    // SIGINT, SIGTERM and SIGHUP quit through the message loop, also under a box or progress window.
    QuitSignals::listen ([] { quit(); });

    // From the first window on, no event of the user (a close above all) may wait unseen.
    queuedWindowEvents = std::make_unique<QueuedWindowEvents>();

    // The modes ask the video service through ModeBase; only this level knows the uploader.
    YouTubeUploader::connectToModes();

    // The splash deletes itself from its timer, or is closed by shutdown.
    splash = new Splash();
    splash->show();

    // Shown resizable, at its place and size (the window does that before it shows itself).
    window = std::make_unique<FerrovelWindow>();

    // Limits for later resizing only: the bounds chosen at start-up stay, even when larger.
    const auto* mainMonitor = Desktop::getInstance().getDisplays().getPrimaryDisplay();
    const auto workArea = mainMonitor != nullptr ? mainMonitor->userArea : window->getBounds();
    window->limitSize (850, 520, workArea.getWidth(), workArea.getHeight());
}

void JUCEFerrovelApplication::shutdown()
{
    // A start that ends early (Ctrl-C, or the start-up checks asking to quit) comes here before the
    // splash's timer has run: it is closed now, while the desktop it is on still exists.
    delete splash.getComponent();
    window.reset();
    queuedWindowEvents.reset();
    QuitSignals::stopListening();
}
