#pragma once

#include <JuceHeader.h>

#include <functional>
#include <memory>

/** Lets a component's periodic tick sleep while nothing it follows can change.

    A tick that shows what lies under the pointer (a hover mark, a button shown while the pointer is
    over a panel) only has work while the pointer moves, or while the component moves or appears
    under a resting pointer. This watch calls onActivity at every such moment: pointer events on the
    owner or any of its children (enter, move, exit, drag, press, release, wheel) and changes of
    the owner's visibility, place or size. The tick asks pointerHasRested() once per tick: true when
    the pointer stands where it stood at the previous ask, so that the tick has seen it at rest and
    may stop its timer until onActivity starts it again.

    Pointer events do not reach components that a modal component blocks (a menu, a message box,
    an editor that holds the keyboard): what the tick shows is then left as it is until the modal
    component ends, and a tick that sees the pointer at rest while one is up may stop as at any
    other time, so that a box waiting for the user costs nothing. onActivity is called once the
    newest modal component up at that rest has ended, and the tick then looks again.
    Message thread only; the owner must outlive the watch. */
class PointerRestWatch : private MouseListener,
                         private ComponentListener
{
public:
    PointerRestWatch (Component& owner, std::function<void()> onActivity);
    ~PointerRestWatch() override;

    /** True when the pointer stands where it stood at the previous call; the first call after a
        move answers false. */
    bool pointerHasRested();

    /** How many times any watch has been asked so far (once per tick of every watched timer): the
        idle checks count the ticks with it. */
    static int64 getTicksSeen() { return ticksSeen; }

private:
    void mouseEnter (const MouseEvent&) override { onActivity(); }
    void mouseExit (const MouseEvent&) override { onActivity(); }
    void mouseMove (const MouseEvent&) override { onActivity(); }
    void mouseDrag (const MouseEvent&) override { onActivity(); }
    void mouseDown (const MouseEvent&) override { onActivity(); }
    void mouseUp (const MouseEvent&) override { onActivity(); }
    void mouseWheelMove (const MouseEvent&, const MouseWheelDetails&) override { onActivity(); }

    void componentMovedOrResized (Component&, bool, bool) override { onActivity(); }
    void componentVisibilityChanged (Component&) override { onActivity(); }
    void componentParentHierarchyChanged (Component&) override { onActivity(); }

    /** Has onActivity called when the newest modal component ends (once per modal component). */
    void wakeWhenModalEnds();

    Component& owner;
    std::function<void()> onActivity;
    Point<float> lastPosition { -1.0e9f, -1.0e9f };
    // The modal component whose end is awaited, and this watch's life as the end's callback sees it.
    WeakReference<Component> awaitedModal;
    std::shared_ptr<PointerRestWatch*> self = std::make_shared<PointerRestWatch*> (this);
    static inline int64 ticksSeen = 0;

    JUCE_DECLARE_NON_COPYABLE (PointerRestWatch)
};
