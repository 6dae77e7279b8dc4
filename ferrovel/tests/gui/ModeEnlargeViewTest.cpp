#include "gui/PlayerTestSupport.h"
#include "app/PlayComponent.h"
#include "shell/widgets/Anime.h"

using namespace PlayerTest;

TEST (ModeEnlargeView, LaysOutItsWidgetsAt700By500)
{
    ViewOnScreen s (sixSecondMovie());
    s.view.resized();
    auto& v = s.view;

    const std::pair<Component*, Rectangle<int>> expected[] = {
        { &v.getPositionBar(), { 52, 478, 438, 12 } },
        { &v.getStartButton(), { 12, 474, 35, 20 } },
        { &v.getFullScreenButton(), { 653, 474, 35, 20 } },
        { &v.getMuteButton(), { 618, 474, 35, 20 } },
        { &v.getCloseButton(), { 670, 6, 14, 14 } },
        { &v.getPlayTime(), { 493, 474, 125, 20 } },
        { &v.getMovieHost(), { 3, 26, 694, 441 } },
        { &v.getLoadAnime(), { 3, 26, 694, 441 } },
    };
    for (auto& [component, bounds] : expected)
        EXPECT_EQ (bounds, component->getBounds()) << component->getName();

    // The names the widgets go by; the full-screen button carries the mute button's name too.
    EXPECT_EQ (String ("StartButton"), v.getStartButton().getName());
    EXPECT_EQ (String ("muteButton"), v.getMuteButton().getName());
    EXPECT_EQ (String ("muteButton"), v.getFullScreenButton().getName());
    EXPECT_EQ (String ("CloseButton"), v.getCloseButton().getName());
    EXPECT_EQ (String ("loadWaitAnime"), v.getLoadAnime().getName());
    EXPECT_EQ (1024, v.getPositionBar().maximum);
    EXPECT_FALSE (v.getCloseButton().isVisible());
    EXPECT_FALSE (v.getVolumePopup().isVisible());
    EXPECT_EQ (&v, v.getVolumePopup().getParentComponent());
}

TEST (ModeEnlargeView, LoadsUnderTheAnimationPlaysAndRewindsAtTheEnd)
{
    ViewOnScreen s (sixSecondMovie());
    s.show();
    EXPECT_TRUE (s.view.getLoadAnime().isVisible());
    EXPECT_TRUE (s.view.getLoadAnime().isRunning());
    EXPECT_FALSE (s.view.getPlayer().isMovieOpen());   // nothing loads before the first tick

    ASSERT_TRUE (waitFor ([&s] { return s.view.getPlayer().isMovieOpen() && s.view.isPlayingFlagSet(); }));
    auto& player = s.view.getPlayer();
    EXPECT_FALSE (s.view.getLoadAnime().isVisible());
    EXPECT_EQ (sixSecondMovie(), player.getCurrentMovieFile());
    EXPECT_TRUE (s.view.showsMovie());
    EXPECT_TRUE (s.view.getFullScreenButton().isEnabled());
    EXPECT_FLOAT_EQ (0.7f, player.getMovieVolume());
    // 160 x 120 in the 694 x 441 host: the height decides.
    EXPECT_EQ (Rectangle<int> (53, 0, 588, 441), player.getBounds());
    EXPECT_EQ (player.getBounds(), s.view.getClickCatcher().getBounds());

    s.view.timerCallback();
    EXPECT_NEAR (6.0, s.view.getPlayTime().getTotalTime(), 0.1);
    EXPECT_EQ (player.getMovieDuration(), s.view.getPlayTime().getTotalTime());
    EXPECT_EQ (String ("00:00:06"), PlayTime::format (s.view.getPlayTime().getTotalTime()));

    // At the end: back to 0, stopped, the start button off.
    player.setPosition (player.getMovieDuration() - 0.2);
    ASSERT_TRUE (waitFor ([&s] { return ! s.view.isPlayingFlagSet(); }));
    EXPECT_EQ (0.0, player.getPosition());
    EXPECT_FALSE (player.isPlaying());
    s.view.timerCallback();
    EXPECT_FALSE (s.view.getStartButton().getToggleState());

    // Hidden, the movie closes; shown again, it loads again from the start.
    player.setPosition (3.0);
    s.view.setVisible (false);
    EXPECT_FALSE (player.isMovieOpen());
    s.show();
    s.view.timerCallback();   // the load tick, run here so that the start position can be read
    ASSERT_TRUE (player.isMovieOpen());
    EXPECT_TRUE (player.isPlaying());
    EXPECT_LT (s.view.getPlayTime().getCurrentTime(), 0.5);   // read by the same tick, right after the load
}

TEST (ModeEnlargeView, TheBarSeeksAndStopsThePlayingMovieWhileItIsDragged)
{
    ViewOnScreen s (sixSecondMovie());
    ASSERT_TRUE (s.showAndLoad());
    auto& player = s.view.getPlayer();
    auto& bar = s.view.getPositionBar();
    const double duration = player.getMovieDuration();

    // The bar is 438 wide with a 12-pixel thumb; positions are trunc (d x v / 1024 x 100) / 100 + 0.005.
    PeerMouse mouse (bar);
    bar.value = 0;
    mouse.press ({ 6, 6 });                  // on the thumb: a drag starts
    EXPECT_TRUE (bar.dragging);
    mouse.drag ({ 219, 6 });                 // the thumb centred on the mouse
    const int dragged = (219 - 6) * 1024 / 426;
    EXPECT_EQ (dragged, bar.value);
    EXPECT_NEAR (ModeEnlargeView::seekPosition (duration, dragged), player.getPosition(), 1.0 / 600);
    EXPECT_FALSE (player.isPlaying());
    EXPECT_EQ (ModeEnlargeView::tooltipText (duration, dragged), bar.timeToolTip->getText());
    mouse.release ({ 219, 6 });
    EXPECT_TRUE (player.isPlaying());        // the playing flag is set: it plays on

    // A press beside the thumb jumps there (and plays on at once).
    mouse.press ({ 400, 6 });
    EXPECT_EQ ((400 - 6) * 1025 / 426, bar.value);
    EXPECT_GE (player.getPosition(), ModeEnlargeView::seekPosition (duration, bar.value) - 1.0 / 600);
    mouse.release ({ 400, 6 });
    EXPECT_TRUE (player.isPlaying());

    // Paused, a seek leaves it paused. (The start button shows the player's state from the next
    // tick on.)
    s.view.timerCallback();
    FerrovelTest::clickThroughPeer (s.view.getStartButton());
    EXPECT_FALSE (s.view.isPlayingFlagSet());
    EXPECT_FALSE (player.isPlaying());
    mouse.press ({ 100, 6 });
    mouse.release ({ 100, 6 });
    EXPECT_FALSE (player.isPlaying());
    EXPECT_NEAR (ModeEnlargeView::seekPosition (duration, (100 - 6) * 1025 / 426), player.getPosition(), 1.0 / 600);
}

TEST (ModeEnlargeView, MuteKeepsTheVolumeAndThePopupSetsIt)
{
    ViewOnScreen s (sixSecondMovie());
    ASSERT_TRUE (s.showAndLoad());
    auto& player = s.view.getPlayer();
    player.setMovieVolume (0.4f);

    FerrovelTest::clickThroughPeer (s.view.getMuteButton());
    EXPECT_TRUE (ApplicationState::isMuted());
    EXPECT_FLOAT_EQ (0.4f, ApplicationState::getMovieVolume());
    EXPECT_EQ (0.0f, player.getMovieVolume());

    // Muted, the pop-up never opens.
    PeerMouse (s.view.getMuteButton()).move ({ 17, 10 });
    s.view.timerCallback();
    EXPECT_FALSE (s.view.isVolumePopupShown());

    FerrovelTest::clickThroughPeer (s.view.getMuteButton());
    EXPECT_FALSE (ApplicationState::isMuted());
    EXPECT_FLOAT_EQ (0.4f, player.getMovieVolume());

    // Over the mute button the pop-up opens right above it, and stays while the mouse is over it.
    auto& popup = s.view.getVolumePopup();
    PeerMouse (s.view.getMuteButton()).move ({ 17, 10 });
    s.view.timerCallback();
    ASSERT_TRUE (s.view.isVolumePopupShown());
    EXPECT_TRUE (popup.isOnDesktop());
    const auto origin = s.view.getScreenPosition();
    EXPECT_EQ (Rectangle<int> (origin.x + 618, origin.y + 354, 35, 120), popup.getScreenBounds());
    EXPECT_EQ (0, popup.getPeer()->getStyleFlags() & ComponentPeer::windowAppearsOnTaskbar);
    deliverPostedMessages();
    EXPECT_FLOAT_EQ (0.4f, (float) popup.getValue());

    PeerMouse (popup).move ({ 17, 60 });
    s.view.timerCallback();
    EXPECT_TRUE (s.view.isVolumePopupShown());

    // Moving it sets the player and the stored volume at once.
    PeerMouse drag (popup);
    drag.press ({ 17, 60 });
    drag.drag ({ 17, 30 });
    drag.release ({ 17, 30 });
    const float moved = (float) popup.getValue();
    EXPECT_GT (moved, 0.4f);
    EXPECT_FLOAT_EQ (moved, player.getMovieVolume());
    EXPECT_FLOAT_EQ (moved, ApplicationState::getMovieVolume());

    // Outside its area it closes, back into the view.
    PeerMouse (s.view).move ({ 300, 200 });
    s.view.timerCallback();
    EXPECT_FALSE (s.view.isVolumePopupShown());
    EXPECT_FALSE (popup.isOnDesktop());
    EXPECT_EQ (&s.view, popup.getParentComponent());
}

TEST (ModeEnlargeView, MutingBeforeTheMovieIsOpenKeepsTheStoredVolume)
{
    ViewOnScreen s (sixSecondMovie());
    s.show();   // no tick has run: nothing is loaded yet
    ASSERT_FALSE (s.view.getPlayer().isMovieOpen());

    FerrovelTest::clickThroughPeer (s.view.getMuteButton());
    EXPECT_TRUE (ApplicationState::isMuted());
    EXPECT_FLOAT_EQ (0.7f, ApplicationState::getMovieVolume());

    ASSERT_TRUE (waitFor ([&s] { return s.view.getPlayer().isMovieOpen(); }));
    EXPECT_TRUE (s.view.getMuteButton().getToggleState());
    EXPECT_EQ (0.0f, s.view.getPlayer().getMovieVolume());
    FerrovelTest::clickThroughPeer (s.view.getMuteButton());
    EXPECT_FLOAT_EQ (0.7f, s.view.getPlayer().getMovieVolume());
}

TEST (ModeEnlargeView, SoundFilesPlayUnderTheSoundPictureWithoutFullScreen)
{
    ViewOnScreen s (soundFile());
    s.show();
    EXPECT_FALSE (s.view.getFullScreenButton().isEnabled());
    ASSERT_TRUE (waitFor ([&s] { return s.view.getPlayer().isMovieOpen() && s.view.isPlayingFlagSet(); }));
    auto& player = s.view.getPlayer();

    EXPECT_FALSE (s.view.showsMovie());
    EXPECT_FALSE (player.isVisible());
    EXPECT_EQ (Rectangle<int> (0, 0, 1, 1), player.getBounds());
    EXPECT_TRUE (player.isPlaying());

    // The sound picture fills the movie area (a 320 x 240 picture scaled into 694 x 441).
    const Image shot = s.view.createComponentSnapshot (s.view.getLocalBounds());
    EXPECT_NE (Colour::fromRGB (38, 38, 38), shot.getPixelAt (350, 246));

    // A click on the picture does nothing.
    FerrovelTest::clickThroughPeer (s.view.getMovieHost());
    EXPECT_EQ (nullptr, s.view.getFullScreenWnd());
    s.view.enterFullScreen();
    EXPECT_EQ (nullptr, s.view.getFullScreenWnd());

    // It pauses, seeks and plays, and the times follow.
    s.view.timerCallback();
    FerrovelTest::clickThroughPeer (s.view.getStartButton());
    EXPECT_FALSE (player.isPlaying());
    PeerMouse bar (s.view.getPositionBar());
    bar.press ({ 213, 6 });
    bar.release ({ 213, 6 });
    const double sought = ModeEnlargeView::seekPosition (player.getMovieDuration(), s.view.getPositionBar().value);
    EXPECT_NEAR (sought, player.getPosition(), 0.01);
    s.view.timerCallback();
    EXPECT_NEAR (sought, s.view.getPlayTime().getCurrentTime(), 0.01);
    EXPECT_NEAR (3.0, s.view.getPlayTime().getTotalTime(), 0.05);
    FerrovelTest::clickThroughPeer (s.view.getStartButton());
    EXPECT_TRUE (player.isPlaying());
}

TEST (ModeEnlargeView, AFileThatCannotBeOpenedStopsTheWaitAndIsLogged)
{
    ViewOnScreen s (brokenMovie());
    s.show();
    ASSERT_TRUE (waitFor ([&s] { return ! s.view.getLoadAnime().isVisible(); }));
    EXPECT_TRUE (waitFor ([&s] { return ! s.view.getLoadAnime().isRunning(); }));
    EXPECT_FALSE (s.view.getPlayer().isMovieOpen());
    EXPECT_TRUE (errorLog().loadFileAsString().contains ("cannot open " + brokenMovie().getFullPathName()));

    // Start, seek and full screen do nothing; a later tick does not try (and log) again.
    const auto logSize = errorLog().getSize();
    FerrovelTest::clickThroughPeer (s.view.getStartButton());
    EXPECT_FALSE (s.view.getStartButton().getToggleState());
    EXPECT_FALSE (s.view.isPlayingFlagSet());
    PeerMouse bar (s.view.getPositionBar());
    bar.press ({ 300, 6 });
    bar.release ({ 300, 6 });
    EXPECT_EQ (0.0, s.view.getPlayer().getPosition());
    FerrovelTest::clickThroughPeer (s.view.getFullScreenButton());
    EXPECT_EQ (nullptr, s.view.getFullScreenWnd());
    s.view.timerCallback();
    EXPECT_EQ (logSize, errorLog().getSize());
}

TEST (ModeEnlargeView, OnlyTheOverlaysCloseButtonCloses)
{
    // The work area's view: the button shows while the mouse is over the view, but does nothing.
    {
        ViewOnScreen s (sixSecondMovie());
        ASSERT_TRUE (s.showAndLoad());
        PeerMouse (s.view).move ({ 300, 200 });
        s.view.timerCallback();
        ASSERT_TRUE (s.view.getCloseButton().isVisible());
        FerrovelTest::clickThroughPeer (s.view.getCloseButton());
        EXPECT_TRUE (s.view.isVisible());
        EXPECT_TRUE (s.view.getPlayer().isMovieOpen());

        Desktop::getInstance().setMousePosition (s.view.getScreenBounds().getBottomRight() + Point<int> (50, 50));
        s.view.timerCallback();
        EXPECT_FALSE (s.view.getCloseButton().isVisible());
    }

    // The overlay's: a click closes the overlay.
    struct OverlayRequests : public UnsetRequestListener
    {
        void closePlayComponent() override { ++closes; }
        int closes = 0;
    } requests;

    ApplicationState::setCurrentFolder (sixSecondMovie().getParentDirectory());
    ApplicationState::setCurrentFileName (sixSecondMovie().getFileName());
    PlayComponent overlay;
    overlay.setRequestListener (&requests);
    TestWindow window (overlay, 1000, 600);
    auto& view = overlay.getEnlargeView();
    EXPECT_EQ (&overlay, view.getPlayComponent());
    ASSERT_TRUE (waitFor ([&view] { return view.getPlayer().isMovieOpen(); }));
    PeerMouse (view).move ({ 300, 200 });
    view.timerCallback();
    ASSERT_TRUE (view.getCloseButton().isVisible());
    FerrovelTest::clickThroughPeer (view.getCloseButton());
    EXPECT_EQ (1, requests.closes);
    EXPECT_FALSE (view.isVisible());
    EXPECT_FALSE (view.getPlayer().isMovieOpen());
}
