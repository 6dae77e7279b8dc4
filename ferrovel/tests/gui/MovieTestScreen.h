#pragma once

// A real window for movie component tests.

#include <gtest/gtest.h>

#include "media/movie/MovaraComponent.h"
#include "platform/display/QueuedWindowEvents.h"
#include "platform/movie/MovieControl.h"
#include "support/XServerInput.h"
#include "unit/MovieFixtures.h"

#include <cmath>

namespace MovieTest
{
using namespace Movara;

/** Runs the message loop until the condition holds or the bound passes. Like the application's
    loop (see QueuedWindowEvents) it leaves no window event waiting unseen in Xlib's queue, where a
    question to the display (a repaint, the condition's own look at the window's focus) may have
    taken it in: a key or a click sent through the X server then waits for the next event, which
    may never come. */
template <typename Condition>
bool waitFor (Condition condition, int boundMs = 20000)
{
    return FerrovelTest::XServerInput::runLoopUntil (condition, boundMs);
}

/** Waits until the picture on screen is the frame whose time holds the movie's position. The
    fixtures' frames tell their number by their brightness: limited-range luma, shown as full-range
    grey. */
inline ::testing::AssertionResult showsFrameAtPosition (MovaraComponent& movie, double framesPerSecond)
{
    const int frame = (int) std::floor (movie.getPosition() * framesPerSecond + 1.0e-9);
    const double grey = (MovieFixtures::lumaOfFrame (frame) - 16) * 255.0 / 219.0;
    int seen = -1;
    const bool shown = waitFor ([&movie, grey, &seen]
    {
        const Image snapshot = movie.createComponentSnapshot (movie.getLocalBounds());
        seen = snapshot.getPixelAt (snapshot.getWidth() / 2, snapshot.getHeight() / 2).getGreen();
        return std::abs (seen - grey) <= 3.0;
    });
    if (shown)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "frame " << frame << " is grey " << grey << ", the screen shows " << seen;
}

/** A real window on the screen that holds the component under test. */
struct Screen
{
    Screen()
    {
        window.setUsingNativeTitleBar (false);
        window.setContentNonOwned (&content, false);
        window.setBounds (40, 40, 320, 280);
        window.setVisible (true);
        content.setBounds (0, 0, 320, 240);
        movie.setBounds (0, 0, 320, 240);
    }

    ~Screen() { window.clearContentComponent(); }

    void show() { content.addAndMakeVisible (movie); }

    MovieObject::Ptr movieObject()
    {
        auto control = movie.queryInterface (controlInterfaceId);
        return control != nullptr ? control->getMovieObject() : nullptr;
    }

    Colour centreColour()
    {
        const Image snapshot = movie.createComponentSnapshot (movie.getLocalBounds());
        return snapshot.getPixelAt (snapshot.getWidth() / 2, snapshot.getHeight() / 2);
    }

    DocumentWindow window { "Movie", Colours::grey, 0 };
    Component content;
    MovaraComponent movie;
};

} // namespace MovieTest
