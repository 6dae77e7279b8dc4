#include "gui/PlayerTestSupport.h"

using namespace PlayerTest;

namespace
{
Rectangle<int> displayArea()
{
    return Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
}

/** 6 s of 192 x 108 H.264 at 30 frames per second with AAC sound, each picture's number drawn in. */
File numberedSixSecondMovie()
{
    auto r = MovieFixtures::numberedSteps (180);
    r.audioCodec = "aac";
    return FerrovelTest::movieFixture (fixtureFolder(), "six-numbered.mov", r);
}

/** The number drawn in the picture the control view shows now, as the screen gets it. */
int numberTheViewShows (Component& view)
{
    const auto shot = view.createComponentSnapshot (view.getLocalBounds());
    const Image::BitmapData pixels (shot, Image::BitmapData::readOnly);
    return MovieFixtures::numberInPicture (pixels.getLinePointer (shot.getHeight() / 2) + 1, shot.getWidth(), pixels.pixelStride);
}

/** The full-screen window made on its own, with a listener that records the ends. */
struct WindowOnScreen
{
    WindowOnScreen() { wnd.setListener (&ends); }
    FullScreenWnd wnd;
    EndCounter ends { nullptr };
};
} // namespace

TEST (FullScreenWnd, CoversTheMainMonitorWithItsPlayerAndStrip)
{
    WindowOnScreen s;
    auto& wnd = s.wnd;
    auto& c = wnd.getFullScreenComponent();
    const auto area = displayArea();
    const int w = area.getWidth(), h = area.getHeight();

    EXPECT_EQ (String ("fullScreen"), wnd.getName());
    EXPECT_EQ (0, wnd.getTitleBarHeight());
    EXPECT_EQ (Colour::fromRGB (239, 239, 255), wnd.getBackgroundColour());
    EXPECT_TRUE (wnd.isVisible());
    EXPECT_EQ (Rectangle<int> (0, 0, w, h), c.getBounds().withPosition (0, 0));

    const std::pair<Component*, Rectangle<int>> expected[] = {
        { &c.getPositionBar(), { 36, h - 15, w - 114, 12 } },
        { &c.getStartButton(), { 0, h - 20, 35, 20 } },
        { &c.getEndButton(), { w - 35, h - 20, 35, 20 } },
        { &c.getMuteButton(), { w - 71, h - 20, 35, 20 } },
        { c.getPlayer().getParentComponent(), { 0, 0, w, h - 20 } },
    };
    for (auto& [component, bounds] : expected)
        EXPECT_EQ (bounds, component->getBounds()) << component->getName();

    EXPECT_EQ (String ("StartButton"), c.getStartButton().getName());
    EXPECT_EQ (String ("EndFullScreenButton"), c.getEndButton().getName());
    EXPECT_EQ (String ("muteButton"), c.getMuteButton().getName());
    EXPECT_TRUE (c.getEndButton().getToggleState());
    EXPECT_EQ (1024, c.getPositionBar().maximum);
    EXPECT_EQ (String(), c.getPositionBar().getName());
}

TEST (FullScreenWnd, AStateWithoutDurationGivesBarZeroAndAFileThatCannotOpenStaysClosable)
{
    WindowOnScreen s;
    auto& c = s.wnd.getFullScreenComponent();

    FullScreenState given { brokenMovie(), 5.0, 0.0, true };
    s.wnd.start (given);
    EXPECT_EQ (0, c.getPositionBar().value);
    EXPECT_FALSE (c.getPlayer().isVisible());
    s.wnd.getContentComponent()->createComponentSnapshot ({ 0, 0, 200, 200 });   // paints without a played part

    c.timerCallback();
    EXPECT_FALSE (c.getPlayer().isMovieOpen());
    EXPECT_TRUE (errorLog().loadFileAsString().contains ("cannot open " + brokenMovie().getFullPathName()));
    const auto logSize = errorLog().getSize();
    c.timerCallback();
    EXPECT_EQ (logSize, errorLog().getSize());   // no second attempt in this showing

    // Start does nothing; an end hands back the state it was given.
    FerrovelTest::clickThroughPeer (c.getStartButton());
    EXPECT_FALSE (c.getStartButton().getToggleState());
    FerrovelTest::clickThroughPeer (c.getEndButton());
    ASSERT_EQ (1, s.ends.ends);
    EXPECT_EQ (given.movieFile, s.ends.last.movieFile);
    EXPECT_EQ (5.0, s.ends.last.position);
    EXPECT_EQ (0.0, s.ends.last.duration);
    EXPECT_TRUE (s.ends.last.playing);

    // A state at a quarter of the duration puts the bar at 256.
    s.wnd.start ({ brokenMovie(), 1.5, 6.0, false });
    EXPECT_EQ (256, c.getPositionBar().value);
}

TEST (FullScreenWnd, EnteredWhilePlayingItCoversTheDisplayAndPlaysOnFromThere)
{
    ViewOnScreen s (sixSecondMovie());
    ASSERT_TRUE (s.showAndLoad());
    auto& player = s.view.getPlayer();
    player.setPosition (2.3);

    ASSERT_TRUE (s.enterFullScreen (true));   // the lock must still hold at the last click below
    auto* wnd = s.view.getFullScreenWnd();
    auto& c = s.fullScreen();
    EXPECT_EQ (wnd, Desktop::getInstance().getKioskModeComponent());
    EXPECT_EQ (displayArea(), wnd->getScreenBounds());
    EXPECT_EQ (displayArea(), c.getScreenBounds());
    EXPECT_TRUE (wnd->isOpaque());
    EXPECT_FALSE (player.isPlaying());      // the view's own copy waits, stopped

    auto& fullPlayer = c.getPlayer();
    EXPECT_EQ (sixSecondMovie(), fullPlayer.getCurrentMovieFile());
    EXPECT_TRUE (fullPlayer.isPlaying());
    EXPECT_GE (fullPlayer.getPosition(), 2.3 - 1.0 / 600);
    // 160 x 120 scaled into the host keeps its shape and is centred.
    const auto host = fullPlayer.getParentComponent()->getLocalBounds();
    EXPECT_EQ (host.getHeight(), fullPlayer.getHeight());
    EXPECT_NEAR (host.getCentreX(), fullPlayer.getBounds().getCentreX(), 1);

    // Escape ends it once; the view plays on from where full screen stood.
    ASSERT_TRUE (activate (*wnd));
    FerrovelTest::pressKeyThroughPeer (*wnd, KeyPress (KeyPress::escapeKey));
    ASSERT_EQ (1, s.ends());
    EXPECT_FALSE (wnd->isVisible());
    EXPECT_EQ (nullptr, Desktop::getInstance().getKioskModeComponent());
    EXPECT_FALSE (fullPlayer.isMovieOpen());
    EXPECT_TRUE (s.counter->last.playing);
    EXPECT_GE (s.counter->last.position, 2.3 - 1.0 / 600);
    EXPECT_TRUE (player.isPlaying());
    EXPECT_TRUE (s.view.isPlayingFlagSet());
    EXPECT_GE (player.getPosition(), s.counter->last.position - 1.0 / 600);   // on from there

    // Further requests inside the end lock, and a second switch inside the view's lock, do nothing.
    ASSERT_TRUE (s.view.isFullScreenLocked());
    wnd->fullScreenEndRequested();
    wnd->closeButtonPressed();
    EXPECT_EQ (1, s.ends());
    FerrovelTest::clickThroughPeer (s.view.getFullScreenButton());
    EXPECT_FALSE (wnd->isVisible());
    EXPECT_EQ (nullptr, Desktop::getInstance().getKioskModeComponent());
}

TEST (FullScreenWnd, EnteredPausedItStaysPausedAndHandsBackItsPosition)
{
    ViewOnScreen s (sixSecondMovie());
    ASSERT_TRUE (s.showAndLoad());
    s.view.timerCallback();   // the start button shows the player's state from the next tick on
    FerrovelTest::clickThroughPeer (s.view.getStartButton());
    ASSERT_FALSE (s.view.getPlayer().isPlaying());
    s.view.getPlayer().setPosition (1.5);

    ASSERT_TRUE (s.enterFullScreen());
    auto& c = s.fullScreen();
    EXPECT_FALSE (c.getPlayer().isPlaying());
    EXPECT_NEAR (1.5, c.getPlayer().getPosition(), 1.0 / 600);
    c.timerCallback();
    const int atStart = c.getPositionBar().value;
    EXPECT_EQ ((int) (c.getPlayer().getPosition() / c.getPlayer().getMovieDuration() * 1024), atStart);

    // A Shift drag on its bar moves the position by 1/1024 of the duration per pixel.
    PeerMouse bar (c.getPositionBar());
    const int thumb = c.getPositionBar().thumbX() + 6;
    bar.press ({ thumb, 6 }, PeerMouse::shift());
    bar.drag ({ thumb + 10, 6 }, PeerMouse::shift());
    bar.release ({ thumb + 10, 6 });
    EXPECT_EQ (atStart + 10, c.getPositionBar().value);
    const double moved = c.getPlayer().getMovieDuration() / 1024 * (atStart + 10);
    EXPECT_NEAR (moved, c.getPlayer().getPosition(), 1.0 / 600);
    EXPECT_FALSE (c.getPlayer().isPlaying());

    FerrovelTest::clickThroughPeer (c.getEndButton());
    ASSERT_EQ (1, s.ends());
    EXPECT_FALSE (s.counter->last.playing);
    EXPECT_FALSE (s.view.getPlayer().isPlaying());
    EXPECT_FALSE (s.view.isPlayingFlagSet());
    EXPECT_NEAR (moved, s.view.getPlayer().getPosition(), 1.0 / 600);
}

TEST (FullScreenWnd, EachWayOutEndsItExactlyOnce)
{
    ViewOnScreen s (sixSecondMovie());
    ASSERT_TRUE (s.showAndLoad());
    DocumentWindow other ("other", Colours::grey, 0);
    other.setBounds (100, 100, 200, 100);

    const std::pair<const char*, std::function<void (FullScreenWnd&)>> ways[] = {
        { "Escape", [] (FullScreenWnd& w) { FerrovelTest::pressKeyThroughPeer (w, KeyPress (KeyPress::escapeKey)); } },
        { "end button", [] (FullScreenWnd& w) { FerrovelTest::clickThroughPeer (w.getFullScreenComponent().getEndButton()); } },
        { "click on the movie", [] (FullScreenWnd& w) { FerrovelTest::clickThroughPeer (w.getFullScreenComponent().getClickCatcher()); } },
        { "another window takes the focus", [&other] (FullScreenWnd&) { other.setVisible (true); activate (other); } },
    };

    int expected = 0;
    for (auto& [way, leave] : ways)
    {
        s.passFullScreenLock();
        ASSERT_TRUE (s.enterFullScreen()) << way;
        s.passEndLock();   // later showings ignore end requests for their first second
        auto& wnd = *s.view.getFullScreenWnd();
        ASSERT_TRUE (activate (wnd)) << way;

        leave (wnd);
        ++expected;
        ASSERT_TRUE (waitFor ([&s, expected] { return s.ends() >= expected; })) << way;
        deliverPostedMessages();
        EXPECT_EQ (expected, s.ends()) << way;
        EXPECT_FALSE (wnd.isVisible()) << way;
        EXPECT_EQ (nullptr, Desktop::getInstance().getKioskModeComponent()) << way;
        other.setVisible (false);
    }
}

TEST (FullScreenWnd, MutingThereLeavesTheViewMutedAndThePopupTakesNoFocus)
{
    ViewOnScreen s (sixSecondMovie());
    ASSERT_TRUE (s.showAndLoad());
    s.view.getPlayer().setMovieVolume (0.7f);
    ASSERT_TRUE (s.enterFullScreen());
    auto& wnd = *s.view.getFullScreenWnd();
    auto& c = s.fullScreen();
    EXPECT_FLOAT_EQ (0.7f, c.getPlayer().getMovieVolume());
    ASSERT_TRUE (activate (wnd));

    // The pop-up opens over the mute button; using it leaves the window active.
    PeerMouse (c.getMuteButton()).move ({ 17, 10 });
    c.timerCallback();
    ASSERT_TRUE (c.isVolumePopupShown());
    const auto origin = c.getScreenPosition();
    EXPECT_EQ (Rectangle<int> (origin.x + c.getWidth() - 71, origin.y + c.getHeight() - 140, 35, 120),
               c.getVolumePopup().getScreenBounds());
    const int style = c.getVolumePopup().getPeer()->getStyleFlags();
    EXPECT_NE (0, style & ComponentPeer::windowIsTemporary);
    EXPECT_NE (0, style & ComponentPeer::windowIgnoresKeyPresses);
    // A real press first brings the pressed window to the front with the focus, as the windowing
    // layer does for every press.
    PeerMouse popup (c.getVolumePopup());
    c.getVolumePopup().getPeer()->toFront (true);
    popup.press ({ 17, 60 });
    popup.drag ({ 17, 90 });
    popup.release ({ 17, 90 });
    const float lowered = (float) c.getVolumePopup().getValue();
    EXPECT_LT (lowered, 0.7f);
    EXPECT_FLOAT_EQ (lowered, c.getPlayer().getMovieVolume());
    EXPECT_FLOAT_EQ (lowered, ApplicationState::getMovieVolume());
    for (int i = 0; i < 5; ++i)
        deliverPostedMessages();
    EXPECT_TRUE (wnd.getPeer()->isFocused());
    EXPECT_TRUE (wnd.isActiveWindow());
    EXPECT_EQ (0, s.ends());

    // Muted there: the pop-up closes, and the view comes back muted.
    FerrovelTest::clickThroughPeer (c.getMuteButton());
    EXPECT_TRUE (ApplicationState::isMuted());
    EXPECT_FLOAT_EQ (lowered, ApplicationState::getMovieVolume());
    EXPECT_EQ (0.0f, c.getPlayer().getMovieVolume());
    c.timerCallback();
    EXPECT_FALSE (c.isVolumePopupShown());

    FerrovelTest::clickThroughPeer (c.getEndButton());
    ASSERT_EQ (1, s.ends());
    EXPECT_TRUE (s.view.getMuteButton().getToggleState());
    EXPECT_EQ (0.0f, s.view.getPlayer().getMovieVolume());
}

TEST (FullScreenWnd, QuittingInFullScreenLeavesKioskModeFirst)
{
    auto s = std::make_unique<ViewOnScreen> (sixSecondMovie());
    ASSERT_TRUE (s->showAndLoad());
    ASSERT_TRUE (s->enterFullScreen());
    ASSERT_NE (nullptr, Desktop::getInstance().getKioskModeComponent());
    s.reset();
    EXPECT_EQ (nullptr, Desktop::getInstance().getKioskModeComponent());
}

TEST (FullScreenWnd, EnteredFromAPlayingMovieItsFirstPictureIsTheOneAtThePosition)
{
    ViewOnScreen s (numberedSixSecondMovie());
    ASSERT_TRUE (s.showAndLoad());
    auto& player = s.view.getPlayer();
    player.setPosition (2.0);
    ASSERT_TRUE (waitFor ([&player] { return player.isPlaying() && player.getPosition() >= 2.0; }));

    FerrovelTest::clickThroughPeer (s.view.getFullScreenButton());
    auto* wnd = s.view.getFullScreenWnd();
    ASSERT_NE (nullptr, wnd);
    auto& content = wnd->getFullScreenComponent();
    auto& fullPlayer = content.getPlayer();

    // Watched between every few messages: the first picture the player shows, never the load's frame 0.
    int first = -1;
    ASSERT_TRUE (waitFor ([&] {
        auto* view = fullPlayer.getControlView();
        if (! fullPlayer.isShowing() || view == nullptr || view->getShownFrameSerial() == 0)
            return false;
        first = numberTheViewShows (*view);
        return true;
    }));
    EXPECT_GE (first, 2 * 30 - 1);
    EXPECT_LE (first, 6 * 30);
    EXPECT_FALSE (content.isWaitingForPicture());
    EXPECT_TRUE (fullPlayer.isPlaying());

    // Leaving and entering again (the control view is kept) shows no picture of the time before.
    s.passEndLock();
    wnd->fullScreenEndRequested();
    ASSERT_TRUE (waitFor ([&s] { return s.view.getPlayer().isPlaying(); }));
    s.passFullScreenLock();
    player.setPosition (3.5);
    ASSERT_TRUE (waitFor ([&player] { return player.isPlaying() && player.getPosition() >= 3.5; }));
    FerrovelTest::clickThroughPeer (s.view.getFullScreenButton());
    int second = -1;
    ASSERT_TRUE (waitFor ([&] {
        auto* view = fullPlayer.getControlView();
        if (! fullPlayer.isShowing() || view == nullptr || view->getShownFrameSerial() == 0)
            return false;
        second = numberTheViewShows (*view);
        return true;
    }));
    EXPECT_GE (second, 105 - 1);
}
