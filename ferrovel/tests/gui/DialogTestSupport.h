#pragma once

#include <JuceHeader.h>

namespace FerrovelTest
{
/** Finds a component by name below parent, depth first. */
inline Component* findByName (Component& parent, const String& name)
{
    for (auto* child : parent.getChildren())
    {
        if (child->getName() == name)
            return child;

        if (auto* found = findByName (*child, name))
            return found;
    }

    return nullptr;
}

/** Clicks the component through the window's peer, as the mouse would: move, press, release. The
    pointer itself is moved there too, for code that asks where the mouse is. */
inline void clickThroughPeer (Component& target)
{
    auto* peer = target.getPeer();
    jassert (peer != nullptr);
    Desktop::getInstance().setMousePosition (target.getScreenBounds().getCentre());
    const auto position = peer->globalToLocal (target.getScreenBounds().getCentre().toFloat());
    const auto now = Time::currentTimeMillis();

    for (auto modifiers : { ModifierKeys(), ModifierKeys (ModifierKeys::leftButtonModifier), ModifierKeys() })
        peer->handleMouseEvent (MouseInputSource::InputSourceType::mouse, position, modifiers,
                                MouseInputSource::defaultPressure, MouseInputSource::defaultOrientation, now);
}

/** Presses a key in the window, as the keyboard would. */
inline void pressKeyThroughPeer (Component& window, const KeyPress& key)
{
    if (auto* peer = window.getPeer())
        peer->handleKeyPress (key);
}

/** A close request from the window manager (the close button of the frame, Alt+F4). */
inline void requestCloseThroughPeer (Component& window)
{
    if (auto* peer = window.getPeer())
        peer->handleUserClosingWindow();
}

/** Waits, while a modal loop runs, for the modal dialog window to come up and then acts on it
    once. A dialog that never comes up fails the test instead of blocking it: after a bounded
    number of polls the modal loop that is running is ended with -99. */
class WhenDialogShows : private Timer
{
public:
    explicit WhenDialogShows (std::function<void (DialogWindow&)> actionToRun)
        : action (std::move (actionToRun))
    {
        startTimer (10);
    }

    ~WhenDialogShows() override { stopTimer(); }

    bool hasActed() const { return acted; }

private:
    void timerCallback() override
    {
        auto* modal = Component::getCurrentlyModalComponent();

        if (auto* window = dynamic_cast<DialogWindow*> (modal); window != nullptr && window->isShowing())
        {
            stopTimer();
            acted = true;
            action (*window);
            return;
        }

        if (++polls > 1000 && modal != nullptr)
        {
            stopTimer();
            modal->exitModalState (-99);
        }
    }

    std::function<void (DialogWindow&)> action;
    bool acted = false;
    int polls = 0;
};

/** Clicks the named button of the dialog that comes up. */
inline std::function<void (DialogWindow&)> clickButtonNamed (const String& name, int which = 0)
{
    return [name, which] (DialogWindow& window)
    {
        int seen = 0;
        std::function<Component* (Component&)> find = [&] (Component& parent) -> Component*
        {
            for (auto* child : parent.getChildren())
            {
                if (child->getName() == name && seen++ == which)
                    return child;

                if (auto* found = find (*child))
                    return found;
            }

            return nullptr;
        };

        if (auto* button = find (window))
            clickThroughPeer (*button);
    };
}
} // namespace FerrovelTest
