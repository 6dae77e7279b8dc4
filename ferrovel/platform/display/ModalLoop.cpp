#include "platform/display/ModalLoop.h"

#include "platform/display/QueuedWindowEvents.h"

#include <memory>

namespace juce
{
// The toolkit's Linux message loop step: handles the next event, waiting for one when none is
// pending (its main loop runs on the same step).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace ModalLoop
{
using namespace juce;

namespace
{
struct Outcome
{
    int result = 0;
    bool ended = false;
};

/** Notes the value the component is dismissed with. The modal manager deletes it once it has been
    called, or at once when the component is no longer in its hands: either way the run is over. */
class EndNote : public ModalComponentManager::Callback
{
public:
    explicit EndNote (std::shared_ptr<Outcome> o) : outcome (std::move (o)) {}
    ~EndNote() override { outcome->ended = true; }

    void modalStateFinished (int returnValue) override
    {
        outcome->result = returnValue;
        outcome->ended = true;
    }

private:
    std::shared_ptr<Outcome> outcome;
};

/** Handles what is pending; when nothing is, sleeps until the next event, after making sure that
    none waits unseen in Xlib's queue (the wake-up it sends then ends the sleep at once). */
void dispatchOrSleep()
{
    if (dispatchNextMessageOnSystemQueue (true))
        return;

    QueuedWindowEvents::wakeIfWaiting();
    dispatchNextMessageOnSystemQueue (false);
}
} // namespace

// A close request sent the moment a box is viewable by a client that hangs up right after it (a
// tool that sends, flushes and exits) can be lost before it reaches the program, and then nothing
// here or in the toolkit can see it. The X server (Xvfb 21.1 here) learns at one poll that the
// sender's connection is readable and hung up; os/ospoll.c reports the hang-up as an error, and
// os/connection.c's ClientReady then calls CloseDownClient without reading the requests left in
// the connection, the close among them. The server never delivers it: no event reaches this loop.
// A sender that keeps its connection until the server has taken the request (XSync) is heard.
int run (Component& component)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // Shared with the note, which the modal manager may keep (and call) after an early return.
    auto outcome = std::make_shared<Outcome>();

    if (component.isCurrentlyModal (false))
    {
        ModalComponentManager::getInstance()->attachCallback (&component, new EndNote (outcome));
    }
    else
    {
        // Modal before it shows: the note is attached, and the window made visible, in one step.
        component.enterModalState (true, new EndNote (outcome));
        if (component.isOnDesktop())
            component.toFront (false);
    }

    auto* messages = MessageManager::getInstance();
    while (! outcome->ended && ! messages->hasStopMessageBeenSent())
        dispatchOrSleep();
    return outcome->result;
}
} // namespace ModalLoop
