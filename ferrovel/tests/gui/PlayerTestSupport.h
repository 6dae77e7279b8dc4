#pragma once

// The players' window tests: movie fixtures, the enlarged view in a real window, and a listener
// that counts how often full screen ends.

#include "gui/DialogTestSupport.h"
#include "gui/MovieTestScreen.h"
#include "gui/PeerMouse.h"
#include "media/edit/PopupSlider.h"
#include "media/movie/MovaraComponent.h"
#include "media/players/FullScreenWnd.h"
#include "media/players/ModeEnlargeView.h"
#include "shell/modes/UnsetRequestListener.h"
#include "shell/settings/AppFolders.h"
#include "shell/settings/ApplicationState.h"
#include "support/MovieFixtureFiles.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace PlayerTest
{
using FerrovelTest::PeerMouse;
using FerrovelTest::TestWindow;
using MovieTest::waitFor;

inline File fixtureFolder()
{
    static File folder = FerrovelTest::TestEnvironment::get().makeScratchFolder ("players");
    return folder;
}

/** 6 s of 160 x 120 H.264 at 30 frames per second with AAC sound. */
inline File sixSecondMovie()
{
    const auto r = MovieFixtures::h264WithSound (160, 120, 180);
    return FerrovelTest::movieFixture (fixtureFolder(), "six.mov", r);
}

/** 3 s of sound alone. */
inline File soundFile()
{
    MovieFixtures::Recipe r;
    r.container = "wav";
    r.audioCodec = "pcm_s16le";
    r.audioSeconds = 3.0;
    return FerrovelTest::movieFixture (fixtureFolder(), "voice.wav", r);
}

/** A ".mov" that holds no movie. */
inline File brokenMovie()
{
    File f = fixtureFolder().getChildFile ("broken.mov");
    if (! f.existsAsFile())
        f.replaceWithText ("this is not a movie");
    return f;
}

inline File errorLog() { return File (getSettingFolderPath()).getChildFile ("ErrlogFerrovel.log"); }

/** Stands between the full-screen window and the enlarged view, counting the ends it passes on. */
struct EndCounter : public FullScreenListener
{
    explicit EndCounter (FullScreenListener* view) : target (view) {}
    void fullScreenEnded (FullScreenState state) override
    {
        ++ends;
        last = state;
        if (target != nullptr)
            target->fullScreenEnded (state);
    }
    FullScreenListener* target;
    int ends = 0;
    FullScreenState last;
};

/** The enlarged view at 700 x 500 in a real window, the given file current; shown by show(). */
struct ViewOnScreen
{
    explicit ViewOnScreen (const File& file)
    {
        ApplicationState::setCurrentFolder (file.getParentDirectory());
        ApplicationState::setCurrentFileName (file.getFileName());
        ApplicationState::setMuted (false);
        ApplicationState::setMovieVolume (0.7f);
        view.setRequestListener (&requests);
        holder.addChildComponent (view);
        view.setBounds (0, 0, 700, 500);
    }

    ~ViewOnScreen() { view.setVisible (false); }

    void show() { view.setVisible (true); }

    bool showAndLoad()
    {
        show();
        return waitFor ([this] { return view.getPlayer().isMovieOpen() && view.isPlayingFlagSet(); });
    }

    /** Runs the view's timer until its full-screen lock has passed (the lock counts ticks). */
    void passFullScreenLock()
    {
        for (int i = 0; i * ModeEnlargeView::playTimerMs <= ModeEnlargeView::lockSpanMs && view.isFullScreenLocked(); ++i)
            view.timerCallback();
    }

    /** Enters full screen through the button and waits until the window's player resumed. With
        holdLock, the view's ticks stop at once, so that its full-screen lock (which counts ticks)
        still holds however long the waits that follow take; the view ticks again when it next
        follows the player. */
    bool enterFullScreen (bool holdLock = false)
    {
        FerrovelTest::clickThroughPeer (view.getFullScreenButton());
        if (holdLock)
            view.stopTimer();
        auto* wnd = view.getFullScreenWnd();
        if (wnd == nullptr)
            return false;
        if (counter == nullptr)
        {
            counter = std::make_unique<EndCounter> (&view);
            wnd->setListener (counter.get());
        }
        return waitFor ([wnd] { return wnd->getFullScreenComponent().getPlayer().isMovieOpen()
                                       && wnd->getFullScreenComponent().getPlayer().isVisible(); });
    }

    FullScreenComponent& fullScreen() { return view.getFullScreenWnd()->getFullScreenComponent(); }

    /** Runs the full-screen content's timer until its end lock has passed. */
    void passEndLock()
    {
        auto& content = fullScreen();
        for (int i = 0; i * FullScreenComponent::timerMs <= FullScreenComponent::endLockSpanMs && content.isEndLocked(); ++i)
            content.timerCallback();
    }

    int ends() const { return counter != nullptr ? counter->ends : 0; }

    Component holder;
    UnsetRequestListener requests;
    ModeEnlargeView view;
    TestWindow window { holder, 700, 500 };
    std::unique_ptr<EndCounter> counter;
};

/** Brings the window to the front with the keyboard focus and waits until it is the active
    window (the windowing system maps and focuses windows in its own time). */
inline bool activate (TopLevelWindow& window)
{
    return waitFor ([&window]
    {
        if (! window.isActiveWindow())
            window.toFront (true);
        return window.isActiveWindow();
    });
}

/** Runs the message queue up to everything posted before this call. */
inline void deliverPostedMessages()
{
    bool delivered = false;
    MessageManager::callAsync ([&delivered] { delivered = true; });
    waitFor ([&delivered] { return delivered; });
}
} // namespace PlayerTest
