#pragma once

#include <JuceHeader.h>

#include <memory>

#include "shell/widgets/PointerRestWatch.h"

/** The main component's tooltip window, kept only while the pointer is in use over the component.

    A toolkit tooltip window looks at the pointer eight times a second for as long as it lives and
    makes the toolkit ask the display where the pointer is ten times a second: an idle program
    would keep doing both. This holds one tooltip window (a child of owner, tips after delayMs)
    from construction and from every pointer move over owner or its children, and deletes it once
    the pointer has stood still across two rest checks (1.5 s apart) with no tip shown; the next
    move makes a new one, which shows tips exactly as the first did. A modal component (a menu, a
    box) does not keep it: resting over one, the window goes as well, and the end of the modal
    component makes a new one. Message thread only; owner outlives this. */
class RestingTooltips : private Timer
{
public:
    RestingTooltips (Component& ownerComponent, int tipDelayMs) : owner (ownerComponent), delayMs (tipDelayMs) { wake(); }
    ~RestingTooltips() override { stopTimer(); }

    /** The tooltip window, null while the pointer rests. */
    TooltipWindow* getWindow() const { return window.get(); }

    static constexpr int restCheckMs = 1500;

private:
    void wake()
    {
        if (window == nullptr)
            window = std::make_unique<TooltipWindow> (&owner, delayMs);   // a child, in front of the others
        if (! isTimerRunning())
            startTimer (restCheckMs);
    }

    void timerCallback() override
    {
        // A shown tip stays until the pointer moves, as the toolkit's window decides.
        const bool tipShown = window != nullptr && window->isVisible();
        if (watch.pointerHasRested() && ! tipShown)
        {
            window.reset();
            stopTimer();
        }
    }

    Component& owner;
    const int delayMs;
    std::unique_ptr<TooltipWindow> window;
    PointerRestWatch watch { owner, [this] { wake(); } };

    JUCE_DECLARE_NON_COPYABLE (RestingTooltips)
};
