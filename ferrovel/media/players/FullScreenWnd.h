#pragma once

#include <JuceHeader.h>

#include "media/players/FullScreenComponent.h"
#include "media/players/FullScreenListener.h"

/** The full-screen window ("fullScreen"): a dialog window without a title bar that holds a
    FullScreenComponent as large as the main monitor. Escape, the end button, a click on the movie
    and the window stopping being the active one each ask to end full screen; an end request takes
    the state, stops and closes the movie and tells the outer listener (the enlarged view), unless
    the component's end lock is set (it is, from one end until about a second after the next
    start). The enlarged view makes it the kiosk-mode component while it shows. Message thread
    only. */
class FullScreenWnd : public DialogWindow,
                      public FullScreenListener
{
public:
    /** Builds the content at the main monitor's size and shows the window. */
    FullScreenWnd();
    ~FullScreenWnd() override;

    void setListener (FullScreenListener* outer) { outerListener = outer; }
    /** Hands the state to the content, which loads and resumes on its next tick; the window takes
        the keyboard focus, so that Escape reaches it. */
    void start (FullScreenState state);

    FullScreenComponent& getFullScreenComponent() const { return *content; }

    void closeButtonPressed() override;
    void activeWindowStatusChanged() override;
    bool keyPressed (const KeyPress& key) override;
    void fullScreenEndRequested() override;

private:
    FullScreenComponent* content = nullptr;   // owned by the window
    FullScreenListener* outerListener = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FullScreenWnd)
};
