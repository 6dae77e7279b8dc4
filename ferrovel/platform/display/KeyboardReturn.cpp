#include "platform/display/KeyboardReturn.h"

using namespace juce;

KeyboardReturn::KeyboardReturn() : hadKeyboard (Component::getCurrentlyFocusedComponent())
{
}

void KeyboardReturn::giveBack()
{
    auto* target = hadKeyboard.get();
    // A component of a minimised window does not show either.
    if (target == nullptr || ! target->isShowing() || target->isCurrentlyBlockedByAnotherModalComponent()
        || ! Process::isForegroundProcess())
        return;

    // The window first, so that the component's own grab finds its window holding the keyboard.
    if (auto* peer = target->getPeer())
        peer->toFront (true);
    target->grabKeyboardFocus();
}
