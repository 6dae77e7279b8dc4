#pragma once

#include <JuceHeader.h>
#include <gtest/gtest.h>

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

/** How long the scripted user waits for the window it acts on, while another modal component
    runs: generous, for a loaded machine (the windows come in well under a second on an idle one). */
constexpr uint32 modalWaitLimitMs = 60000;

/** Ends the modal loop that is running, because the window a scripted user waits for has not come
    up in time; the test fails with what was up instead. */
inline void giveUpWaitingFor (const String& what, Component& modal)
{
    ADD_FAILURE() << "gave up after " << (int) modalWaitLimitMs << " ms waiting for " << what << "; the modal component was \""
                  << modal.getName() << "\" (" << typeid (modal).name() << ")" << (modal.isShowing() ? "" : ", not showing");
    modal.exitModalState (-99);
}

/** Waits, while a modal loop runs, for the modal dialog window to come up and then acts on it
    once. A dialog that never comes up fails the test instead of blocking it: after a generous
    wait the modal loop that is running is ended with -99. */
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

        if (modal != nullptr && Time::getMillisecondCounter() - startedAt > modalWaitLimitMs)
        {
            stopTimer();
            giveUpWaitingFor ("a dialog window to act on", *modal);
        }
    }

    std::function<void (DialogWindow&)> action;
    bool acted = false;
    const uint32 startedAt = Time::getMillisecondCounter();
};

/** Acts on the modal windows that come up one after the other: each step is given the modal
    component and says whether it was the window it waits for (and acted on it). Bounded like
    WhenDialogShows, from the previous step on: a window that never comes up ends the running
    modal loop with -99. */
class ModalScript : private Timer
{
public:
    using Step = std::function<bool (Component& modal)>;

    explicit ModalScript (std::vector<Step> stepsToRun) : steps (std::move (stepsToRun))
    {
        startTimer (10);
    }

    ~ModalScript() override { stopTimer(); }

    bool isDone() const { return next == steps.size(); }

private:
    void timerCallback() override
    {
        auto* modal = Component::getCurrentlyModalComponent();

        if (next < steps.size() && modal != nullptr && modal->isShowing() && steps[next] (*modal))
        {
            ++next;
            stepStartedAt = Time::getMillisecondCounter();
            return;
        }

        if (modal != nullptr && Time::getMillisecondCounter() - stepStartedAt > modalWaitLimitMs)
        {
            stepStartedAt = Time::getMillisecondCounter();
            if (next < steps.size())
                giveUpWaitingFor ("the window of step " + String ((int) next + 1), *modal);
            else
                modal->exitModalState (-99);   // a window after the script's last: ended, as the user is gone
        }
    }

    std::vector<Step> steps;
    size_t next = 0;
    uint32 stepStartedAt = Time::getMillisecondCounter();
};

/** The first component below parent (depth first) of type T for which the test holds. */
template <typename T>
T* findChild (Component& parent, const std::function<bool (T&)>& test)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* candidate = dynamic_cast<T*> (child); candidate != nullptr && test (*candidate))
            return candidate;

        if (auto* found = findChild<T> (*child, test))
            return found;
    }

    return nullptr;
}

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
