#include "platform/display/ModalLoop.h"

namespace juce
{
// The toolkit's Linux message loop step: handles the next event, waiting for one when none is
// pending (its main loop runs on the same step).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace ModalLoop
{
using namespace juce;

int run (Component& component)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! component.isCurrentlyModal (false))
        component.enterModalState (true);

    int result = 0;
    bool finished = false;
    ModalComponentManager::getInstance()->attachCallback (&component, ModalCallbackFunction::create ([&] (int r)
    {
        result = r;
        finished = true;
    }));

    auto* messages = MessageManager::getInstance();
    while (! finished && ! messages->hasStopMessageBeenSent())
        dispatchNextMessageOnSystemQueue (false);
    return result;
}
} // namespace ModalLoop
