/*
 * Feeds mouse and component events of the owner to one callback, and compares pointer positions
 * between ticks to tell whether the timer may stop.
 */
#include "shell/widgets/PointerRestWatch.h"

PointerRestWatch::PointerRestWatch (Component& ownerComponent, std::function<void()> activity)
    : owner (ownerComponent), onActivity (std::move (activity))
{
    owner.addMouseListener (this, true);
    owner.addComponentListener (this);
}

PointerRestWatch::~PointerRestWatch()
{
    owner.removeMouseListener (this);
    owner.removeComponentListener (this);
}

bool PointerRestWatch::pointerHasRested()
{
    ++ticksSeen;
    const auto position = Desktop::getInstance().getMainMouseSource().getScreenPosition();
    // Asked at (10, 10), (10, 10) and (12, 10), the answers are false, true and false; the start
    // value is far off any screen, so the first is false.
    const bool rested = position == lastPosition;
    lastPosition = position;
    if (rested)
        wakeWhenModalEnds();
    return rested;
}

void PointerRestWatch::wakeWhenModalEnds()
{
    auto* modal = Component::getCurrentlyModalComponent();
    // One callback per modal component, however many ticks find the pointer at rest meanwhile.
    if (modal == nullptr || modal == awaitedModal.get())
        return;

    awaitedModal = modal;
    ModalComponentManager::getInstance()->attachCallback (modal, ModalCallbackFunction::create (
        [alive = std::weak_ptr<PointerRestWatch*> (self)] (int)
        {
            // The lock fails once the watch is destroyed, as the watch owns the shared pointer;
            // the callback then does nothing.
            if (auto watch = alive.lock())
            {
                (*watch)->awaitedModal = nullptr;
                (*watch)->onActivity();
            }
        }));
}
