// What the program costs once a movie has played: the threads the movie brought along sleep until
// something changes, and so do the timers that follow the pointer and the player, so an idle
// window does not wake them at all. Wake-ups are counted (the context switches of the threads, as
// the kernel counts them, and the ticks of the timers), not timed.

#include "app/AreaWork.h"
#include "app/MainComponent.h"
#include "app/RestingTooltips.h"
#include "gui/DialogTestSupport.h"
#include "gui/FolderPanelTestSupport.h"
#include "gui/PlayerTestSupport.h"
#include "gui/ThumbnailPageWindow.h"
#include "media/edit/ModeEdit.h"
#include "media/folders/AreaFolderCtl.h"
#include "media/thumbnails/ModeThumbnail.h"
#include "platform/display/QueuedWindowEvents.h"
#include "shell/dialogs/ModalDialog.h"
#include "shell/modes/ModeType.h"
#include "shell/settings/ApplicationState.h"
#include "shell/widgets/PointerRestWatch.h"
#include "support/LoopbackHttpServer.h"
#include "support/PointerQueryCounter.h"
#include "support/PostedMessages.h"
#include "support/ThreadWakeUps.h"
#include "upload/YouTubeService.h"

#include <map>
#include <set>

using namespace PlayerTest;

namespace
{
/** The process's threads and how often each has been switched out so far. */
std::map<String, int64> contextSwitchesByThread()
{
    std::map<String, int64> counts;
    for (const auto& entry : RangedDirectoryIterator (File ("/proc/self/task"), false, "*", File::findDirectories))
    {
        int64 switches = 0;
        for (const auto& line : StringArray::fromLines (entry.getFile().getChildFile ("status").loadFileAsString()))
            if (line.contains ("ctxt_switches:"))
                switches += line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();
        counts[entry.getFile().getFileName()] = switches;
    }
    return counts;
}

String threadName (const String& tid)
{
    return File ("/proc/self/task/" + tid + "/comm").loadFileAsString().trim();
}

/** Wake-ups of the given threads while the message loop runs for the given time. */
int64 wakeUpsWhileIdle (const std::set<String>& threads, int milliseconds)
{
    const auto before = contextSwitchesByThread();
    const auto end = Time::getMillisecondCounter() + (uint32) milliseconds;
    while (Time::getMillisecondCounter() < end)
        MessageManager::getInstance()->runDispatchLoopUntil ((int) (end - Time::getMillisecondCounter()));
    const auto after = contextSwitchesByThread();

    int64 total = 0;
    for (const auto& tid : threads)
        if (after.count (tid) > 0 && before.count (tid) > 0)
            total += after.at (tid) - before.at (tid);
    return total;
}

void runMessageLoop (int milliseconds)
{
    const auto end = Time::getMillisecondCounter() + (uint32) milliseconds;
    while (Time::getMillisecondCounter() < end)
        MessageManager::getInstance()->runDispatchLoopUntil ((int) (end - Time::getMillisecondCounter()));
}

/** The ticks of every pointer-following timer while the message loop runs for the given time. */
int64 pointerTicksWhileIdle (int milliseconds)
{
    const auto before = PointerRestWatch::getTicksSeen();
    runMessageLoop (milliseconds);
    return PointerRestWatch::getTicksSeen() - before;
}

/** The questions to the X server for the pointer while the message loop runs for the given time. */
int pointerQueriesWhileIdle (int milliseconds)
{
    FerrovelTest::PointerQueryCounter queries;
    runMessageLoop (milliseconds);
    return queries.getCount();
}

/** A component on the screen whose timer follows the pointer: what its hover shows while the
    pointer is over it, and whether its timers run (the thumbnail page's also while its tiles
    load). */
struct PointerFollower
{
    std::shared_ptr<void> keep;   // the window and what it shows
    Component* target = nullptr;
    std::function<bool()> hoverShown, ticking;
};

PointerFollower thumbnailPage()
{
    // Within the media folder, so that the cache worker makes the pictures and the tiles end loading.
    const auto folder = File (getMediaFolderPath()).getChildFile ("Idle");
    folder.createDirectory();
    if (! folder.getChildFile ("six.mov").existsAsFile())
        sixSecondMovie().copyFileTo (folder.getChildFile ("six.mov"));
    auto shown = std::make_shared<FerrovelTest::ThumbnailPageWindow> (folder);
    auto& page = shown->page;
    return { shown, &page, [&page] { return page.getSliderSpace().isVisible() && page.getMenuButton().isVisible(); },
             [&page] { return page.isHoverLookRunning() || page.getField().isAnimating(); } };
}

PointerFollower folderPanel()
{
    struct Panel
    {
        FerrovelTest::FolderRequests requests;
        AreaFolderCtl area;
        std::unique_ptr<TestWindow> window;
    };
    auto panel = std::make_shared<Panel>();
    auto& area = panel->area;
    area.setRequestListener (&panel->requests);
    panel->window = std::make_unique<TestWindow> (area, 240, 420);
    return { panel, &area, [&area] { return area.getFunctionButton().isVisible(); },
             [&area] { return area.isHoverLookRunning(); } };
}

/** 1 s of 160 x 120 H.264 at 30 frames per second with AAC sound: a movie that plays to its end soon. */
File oneSecondMovie()
{
    const auto r = MovieFixtures::h264WithSound (160, 120, 30);
    return FerrovelTest::movieFixture (fixtureFolder(), "one.mov", r);
}

/** What wakes while the application's loop runs idle: the message thread, the ticks of the
    program's pointer-following timers and the timer of the look for queued window events. */
struct IdleFigures
{
    int64 messageThreadWakeUps = 0, pointerTicks = 0;
    int queuedEventsTimerWakeUps = 0;
};

IdleFigures idleFigures (const QueuedWindowEvents& queued, int milliseconds)
{
    const auto self = FerrovelTest::currentThreadId();
    const auto before = FerrovelTest::threadCounters();
    const auto ticks = PointerRestWatch::getTicksSeen();
    const int queuedWakeUps = queued.getTimerWakeUps();
    FerrovelTest::runApplicationLoop (milliseconds);
    const auto after = FerrovelTest::threadCounters();
    return { after.at (self).sleeps - before.at (self).sleeps, PointerRestWatch::getTicksSeen() - ticks,
             queued.getTimerWakeUps() - queuedWakeUps };
}

constexpr int idleSpanMs = 3000;
// A window's refresh runs for 3 s after its last paint, and the look for queued window events
// checks for up to 2 s more that refreshes still come.
constexpr int refreshSettleMs = 5500;
// The toolkit's own wake the message thread a few times in 3 s (its loop's 2 s wait, its focus
// check every 1.7 s, its image cache's sweep every 2 s) and the message that ends the loop does
// once; a refresh or a timer that runs on wakes it hundreds of times.
constexpr int64 idleMessageThreadWakeUps = 20;

PointerFollower enlargedViewAfterPlayback()
{
    auto shown = std::make_shared<ViewOnScreen> (sixSecondMovie());
    auto& view = shown->view;
    if (! shown->showAndLoad())
        return {};
    view.getPlayer().setPosition (view.getPlayer().getMovieDuration() - 0.2);
    if (! waitFor ([&view] { return ! view.isPlayingFlagSet() && ! view.getPlayer().isPlaying(); }))
        return {};
    return { shown, &view, [&view] { return view.getCloseButton().isVisible(); }, [&view] { return view.isFollowing(); } };
}
} // namespace

TEST (IdleAfterPlayback, TheMoviesThreadsSleepOnceItHasPlayedToItsEnd)
{
    std::set<String> before;
    for (const auto& [tid, switches] : contextSwitchesByThread())
        before.insert (tid);

    ViewOnScreen s (sixSecondMovie());
    ASSERT_TRUE (s.showAndLoad());
    auto& player = s.view.getPlayer();
    player.setPosition (player.getMovieDuration() - 0.2);
    ASSERT_TRUE (waitFor ([&s] { return ! s.view.isPlayingFlagSet(); }));
    ASSERT_FALSE (player.isPlaying());

    // The threads that came with the movie. The toolkit's timer thread is left out: it serves every
    // window's display refresh, movie or not.
    std::set<String> movieThreads;
    for (const auto& [tid, switches] : contextSwitchesByThread())
        if (before.count (tid) == 0 && threadName (tid) != "JUCE Timer")
            movieThreads.insert (tid);
    ASSERT_FALSE (movieThreads.empty());   // at least the picture's worker

    // Settled (the last frame shown, the decoders parked), then two seconds of nothing.
    wakeUpsWhileIdle (movieThreads, 3000);
    const auto wakeUps = wakeUpsWhileIdle (movieThreads, 2000);
    EXPECT_LE (wakeUps, 1) << movieThreads.size() << " threads of the movie woke " << wakeUps << " times in 2 s of idling";

    // Played again, they wake: the count sees them.
    player.play();
    EXPECT_GT (wakeUpsWhileIdle (movieThreads, 500), 2);
}

TEST (IdleAfterPlayback, TheEditModeAndItsWindowSleepOnceTheMovieHasPlayed)
{
    QueuedWindowEvents queued;   // as the application keeps it
    const File movie = oneSecondMovie();
    ApplicationState::setCurrentFolder (movie.getParentDirectory());
    ApplicationState::setCurrentFileName (movie.getFileName());
    Component holder;
    UnsetRequestListener requests;
    ModeEdit mode;
    mode.setRequestListener (&requests);
    holder.addChildComponent (mode);
    mode.setBounds (0, 0, 700, 500);
    TestWindow window { holder, 700, 500 };
    mode.setVisible (true);
    ASSERT_TRUE (waitFor ([&mode] { return mode.isLoaded(); }));

    FerrovelTest::clickThroughPeer (mode.getButton (ModeEdit::play));
    ASSERT_TRUE (waitFor ([&mode] { return mode.getMovie().isPlaying(); }));
    ASSERT_TRUE (waitFor ([&mode] { return ! mode.getMovie().isPlaying() && ! mode.getButton (ModeEdit::play).getToggleState(); }));

    // Settled (the tick has seen the pointer at rest, the window its last paint), then nothing wakes.
    EXPECT_TRUE (waitFor ([&mode] { return ! mode.isFollowing(); }));
    FerrovelTest::runApplicationLoop (refreshSettleMs);
    const auto idle = idleFigures (queued, idleSpanMs);
    EXPECT_FALSE (mode.isFollowing());
    EXPECT_EQ (0, idle.pointerTicks);
    EXPECT_EQ (0, idle.queuedEventsTimerWakeUps);
    EXPECT_LE (idle.messageThreadWakeUps, idleMessageThreadWakeUps);

    // The pointer moving over it wakes the tick at once.
    PeerMouse mouse (mode);
    mouse.move ({ 100, 100 });
    EXPECT_TRUE (mode.isFollowing());
    mode.setVisible (false);
}

TEST (IdleAfterPlayback, TheEnlargedViewAndItsWindowSleepOnceTheMovieHasPlayed)
{
    QueuedWindowEvents queued;   // as the application keeps it
    ViewOnScreen s (oneSecondMovie());
    ASSERT_TRUE (s.showAndLoad());
    ASSERT_TRUE (waitFor ([&s] { return ! s.view.isPlayingFlagSet() && ! s.view.getPlayer().isPlaying(); }));

    EXPECT_TRUE (waitFor ([&s] { return ! s.view.isFollowing(); }));
    FerrovelTest::runApplicationLoop (refreshSettleMs);
    const auto idle = idleFigures (queued, idleSpanMs);
    EXPECT_FALSE (s.view.isFollowing());
    EXPECT_EQ (0, idle.pointerTicks);
    EXPECT_EQ (0, idle.queuedEventsTimerWakeUps);
    EXPECT_LE (idle.messageThreadWakeUps, idleMessageThreadWakeUps);
}

TEST (IdleAfterPlayback, TimersThatFollowThePointerSleepWhileItRests)
{
    const std::pair<const char*, std::function<PointerFollower()>> cases[] = {
        { "thumbnail page", thumbnailPage },
        { "folder panel", folderPanel },
        { "enlarged view after playback", enlargedViewAfterPlayback },
    };

    for (const auto& [name, make] : cases)
    {
        SCOPED_TRACE (name);
        const auto shown = make();
        ASSERT_NE (nullptr, shown.target);
        PeerMouse mouse (*shown.target);

        // Over it, the hover shows; resting there, the timer stops and nothing ticks.
        mouse.move ({ 100, 100 });
        EXPECT_TRUE (waitFor (shown.hoverShown));
        EXPECT_TRUE (waitFor ([&] { return ! shown.ticking(); }));
        EXPECT_EQ (0, pointerTicksWhileIdle (1500));
        EXPECT_TRUE (shown.hoverShown());

        // A move wakes it at once.
        mouse.move ({ 120, 110 });
        EXPECT_TRUE (shown.ticking());

        // Outside, the hover goes and the timer sleeps again.
        mouse.move ({ 1400, 1000 });
        EXPECT_TRUE (waitFor ([&] { return ! shown.hoverShown(); }));
        EXPECT_TRUE (waitFor ([&] { return ! shown.ticking(); }));
        EXPECT_EQ (0, pointerTicksWhileIdle (1500));
        EXPECT_FALSE (shown.hoverShown());
    }
}

namespace
{
PointerFollower tooltipWindow()
{
    struct Shown
    {
        Component content;
        TextButton button { "Button" };
        std::unique_ptr<TestWindow> window;
        std::unique_ptr<RestingTooltips> tooltips;
    };
    auto shown = std::make_shared<Shown>();
    shown->button.setTooltip ("A tip");
    shown->content.addAndMakeVisible (shown->button);
    shown->button.setBounds (20, 20, 100, 30);
    shown->window = std::make_unique<TestWindow> (shown->content, 300, 200);
    shown->tooltips = std::make_unique<RestingTooltips> (shown->content, 200);
    auto& tooltips = *shown->tooltips;
    return { shown, &shown->content, [] { return true; }, [&tooltips] { return tooltips.getWindow() != nullptr; } };
}
} // namespace

// A box opened with the mouse (from a menu, a click on a tile) comes up while the pointer moves,
// with the pointer-following timers running; they stop once the pointer rests, as they do without
// a box, and the box's end wakes them to look again.
TEST (IdleAfterPlayback, PointerFollowersSleepWhileABoxOpenedByTheMouseWaits)
{
    const std::pair<const char*, std::function<PointerFollower()>> cases[] = {
        { "thumbnail page", thumbnailPage },
        { "folder panel", folderPanel },
        { "tooltip window", tooltipWindow },
    };

    for (const auto& [name, make] : cases)
    {
        SCOPED_TRACE (name);
        const auto shown = make();
        ASSERT_NE (nullptr, shown.target);
        PeerMouse mouse (*shown.target);
        mouse.move ({ 100, 60 });
        mouse.move ({ 110, 70 });
        ASSERT_TRUE (shown.ticking());

        bool slept = false;
        int64 ticks = -1;
        int queries = -1;
        FerrovelTest::WhenDialogShows user ([&] (DialogWindow& box)
        {
            slept = waitFor ([&] { return ! shown.ticking(); }, 10000);
            ticks = pointerTicksWhileIdle (1500);
            queries = pointerQueriesWhileIdle (1500);
            FerrovelTest::clickButtonNamed ("DialogOK") (box);
        });
        EXPECT_EQ (1, runModalDialog ("Delete?", "", "Ferrovel", okBox, nullptr, false));
        EXPECT_TRUE (slept);
        EXPECT_EQ (0, ticks);
        EXPECT_EQ (0, queries);
        EXPECT_TRUE (waitFor (shown.ticking, 3000));
    }
}

TEST (IdleAfterPlayback, TheLookForQueuedWindowEventsRidesOnTheWindowsRefresh)
{
    Component content;
    TestWindow window (content, 300, 200);
    QueuedWindowEvents queued;

    // The looks go on while a window is shown...
    const int looks = queued.getLooks();
    EXPECT_TRUE (waitFor ([&] { return queued.getLooks() > looks + 2; }));

    // ...while its own timer only checks once a second that the window still lives (it woke 20
    // times a second when it did the looks itself).
    const int wakeUps = queued.getTimerWakeUps();
    runMessageLoop (2000);
    EXPECT_LE (queued.getTimerWakeUps() - wakeUps, 3);

    // Without a window it looks on its own.
    window.window.removeFromDesktop();
    const int looksAlone = queued.getLooks();
    EXPECT_TRUE (waitFor ([&] { return queued.getLooks() > looksAlone + 2; }));
}

TEST (IdleAfterPlayback, TheTooltipWindowGoesWhileThePointerRestsAndComesBackWithAMove)
{
    Component content;
    TextButton button ("Button");
    button.setTooltip ("A tip");
    content.addAndMakeVisible (button);
    button.setBounds (20, 20, 100, 30);
    TestWindow window (content, 300, 200);
    RestingTooltips tooltips (content, 200);
    ASSERT_NE (nullptr, tooltips.getWindow());
    PeerMouse mouse (content);

    // Resting over the button, the tip shows and its window stays while it is shown.
    mouse.move ({ 60, 35 });
    EXPECT_TRUE (waitFor ([&] { return tooltips.getWindow() != nullptr && tooltips.getWindow()->isVisible(); }));
    EXPECT_EQ (String ("A tip"), tooltips.getWindow()->getTipFor (button));

    // Away from the button the tip goes, and resting there the window goes too: nothing ticks.
    mouse.move ({ 200, 150 });
    EXPECT_TRUE (waitFor ([&] { return tooltips.getWindow() == nullptr; }));
    EXPECT_EQ (0, pointerTicksWhileIdle (2 * RestingTooltips::restCheckMs));

    // A move makes a new window at once, which shows the tip again.
    mouse.move ({ 60, 35 });
    ASSERT_NE (nullptr, tooltips.getWindow());
    EXPECT_TRUE (waitFor ([&] { return tooltips.getWindow() != nullptr && tooltips.getWindow()->isVisible(); }));
}

// Every living text editor of the toolkit makes it ask the X server for the pointer ten times a
// second; the upload mode's fields keep none while the mode is not shown.
TEST (IdleAfterPlayback, TheMainWindowAsksNothingOfThePointerWhileNoEditorShows)
{
    auto service = YouTubeService::current();
    const auto before = service;
    service.categoriesUrl = "http://127.0.0.1:" + String (FerrovelTest::LoopbackHttpServer::findClosedPort()) + "/categories.cat";
    YouTubeService::setCurrent (service);
    {
        auto* main = new MainComponent();
        DocumentWindow window ("Main", Colours::lightgrey, DocumentWindow::allButtons);
        window.setContentOwned (main, true);
        window.setTopLeftPosition (40, 60);
        window.setVisible (true);
        ASSERT_TRUE (waitFor ([&window] { return window.isShowing(); }));
        ASSERT_EQ (ModeType::thumbnail, ApplicationState::getCurrentMode());

        // The tooltip window, made at the start, goes while the pointer rests, and the hover looks sleep.
        const auto pointerFollowersAsleep = [main]
        {
            for (auto* child : main->getChildren())
                if (dynamic_cast<TooltipWindow*> (child) != nullptr)
                    return false;
            auto* thumbnails = dynamic_cast<ModeThumbnail*> (main->getAreaWork()->getVisibleMode());
            return ! main->getAreaFolderCtl()->isHoverLookRunning() && (thumbnails == nullptr || ! thumbnails->isHoverLookRunning());
        };
        // The questions over 1.5 s once the followers sleep. A component that goes from under the
        // pointer makes the toolkit send a made-up move (posted, or on the display's crossing events,
        // which may come after the followers were seen asleep), and that wakes the tooltip window for
        // one more rest: a few rests are allowed. A living editor asks all the time and never passes.
        const auto pointerQueriesOnceAsleep = [&pointerFollowersAsleep]
        {
            int queries = -1;
            for (int rest = 0; rest < 3 && queries != 0; ++rest)
            {
                FerrovelTest::handlePostedMessages();
                if (! waitFor (pointerFollowersAsleep))
                    return -1;
                queries = pointerQueriesWhileIdle (1500);
            }
            return queries;
        };
        EXPECT_EQ (0, pointerQueriesOnceAsleep()) << "thumbnail mode, upload mode never shown";

        // Shown, the upload pages' fields have their editors, which follow the pointer (the count sees them).
        for (const auto page : { ModeType::upload, ModeType::uploadLogin })
        {
            main->requestChangeCurrentMode_fromModeUpload (page);
            FerrovelTest::PointerQueryCounter queries;
            EXPECT_TRUE (waitFor ([&queries] { return queries.getCount() > 0; })) << "upload page " << page;
        }

        main->requestChangeCurrentMode_fromAreaFuncButton (ModeType::thumbnail);
        ASSERT_EQ (String ("ModeThumbnail"), main->getAreaWork()->getVisibleMode()->getName());
        EXPECT_EQ (0, pointerQueriesOnceAsleep()) << "thumbnail mode, after the upload mode";

        // The folder panel's rename editor goes when the rename ends.
        auto* folders = main->getAreaFolderCtl();
        ASSERT_NE (nullptr, folders->getCurrentItem());
        folders->startRename (folders->getCurrentItem());
        ASSERT_NE (nullptr, folders->getRenameEditor());
        ASSERT_TRUE (folders->getRenameEditor()->isShowing());
        Component::unfocusAllComponents();
        EXPECT_TRUE (waitFor ([folders] { return folders->getRenameEditor() == nullptr; }));
        EXPECT_EQ (0, pointerQueriesOnceAsleep()) << "thumbnail mode, after a rename";
    }
    YouTubeService::setCurrent (before);
}
