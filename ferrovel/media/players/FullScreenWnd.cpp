/*
 * Runs the window side of full-screen play, from taking a state in to giving one back. start
 * passes the state to the content; Escape, loss of the active status and the content's own
 * requests all meet in fullScreenEndRequested. That method alone ends the session and reports to
 * outerListener.
 */
#include "media/players/FullScreenWnd.h"

FullScreenWnd::FullScreenWnd()
    // Escape is handled in keyPressed, as a press of the close button.
    : DialogWindow ("fullScreen", Colour::fromRGB (239, 239, 255), false, true)
{
    setName ("fullScreen");
    setUsingNativeTitleBar (false);
    setTitleBarHeight (0);

    auto owned = std::make_unique<FullScreenComponent>();
    content = owned.get();
    content->setListener (this);
    const auto* display = Desktop::getInstance().getDisplays().getPrimaryDisplay();
    const auto area = display != nullptr ? display->totalArea : Rectangle<int> (0, 0, 1024, 768);
    content->setBounds (0, 0, area.getWidth(), area.getHeight());
    // The true makes the window take the content's size, so setBounds has to come first.
    setContentOwned (owned.release(), true);
    setTopLeftPosition (0, 0);
    setVisible (true);
}

FullScreenWnd::~FullScreenWnd()
{
    clearContentComponent();
}

void FullScreenWnd::start (FullScreenState state)
{
    content->setState (state);
    toFront (true);
    content->grabKeyboardFocus();
}

void FullScreenWnd::closeButtonPressed()
{
    fullScreenEndRequested();
}

void FullScreenWnd::activeWindowStatusChanged()
{
    if (! isActiveWindow())
        fullScreenEndRequested();
}

bool FullScreenWnd::keyPressed (const KeyPress& key)
{
    if (key == KeyPress::escapeKey)
    {
        closeButtonPressed();
        return true;
    }
    return DialogWindow::keyPressed (key);
}

void FullScreenWnd::fullScreenEndRequested()
{
    if (content->isEndLocked())
        return;

    // Locked first, because a listener that hides the window can make it inactive and so bring a
    // second request in here. The state is read before stopMovie, so it still tells whether the
    // movie was playing.
    content->lockEnd();
    const FullScreenState state = content->getState();
    content->stopTimer();
    content->stopMovie();

    if (outerListener != nullptr)
        outerListener->fullScreenEnded (state);

    content->closeMovie();
}
