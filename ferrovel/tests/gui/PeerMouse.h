#pragma once

// Mouse input for window tests, delivered through the window's peer as the windowing system
// delivers it; the pointer itself is moved too, for code that asks where the mouse is.

#include <JuceHeader.h>

namespace FerrovelTest
{
class PeerMouse
{
public:
    /** Presses, drags and releases on target, at positions in target's coordinates. */
    explicit PeerMouse (Component& targetComponent) : target (targetComponent) {}

    void move (Point<int> p, ModifierKeys keys = {}) { send (p, keys.withoutMouseButtons()); }
    void press (Point<int> p, ModifierKeys keys = {}) { send (p, keys.withFlags (ModifierKeys::leftButtonModifier)); }
    void drag (Point<int> p, ModifierKeys keys = {}) { send (p, keys.withFlags (ModifierKeys::leftButtonModifier)); }
    void release (Point<int> p, ModifierKeys keys = {}) { send (p, keys.withoutMouseButtons()); }

    static ModifierKeys shift() { return ModifierKeys (ModifierKeys::shiftModifier); }

private:
    void send (Point<int> p, ModifierKeys keys)
    {
        auto* peer = target.getPeer();
        jassert (peer != nullptr);
        const auto screen = target.localPointToGlobal (p);
        Desktop::getInstance().setMousePosition (screen);
        ModifierKeys::currentModifiers = keys;
        time += 20;   // apart enough that no two presses count as a double click
        peer->handleMouseEvent (MouseInputSource::InputSourceType::mouse, peer->globalToLocal (screen.toFloat()), keys,
                                MouseInputSource::defaultPressure, MouseInputSource::defaultOrientation, time);
    }

    Component& target;
    int64 time = Time::currentTimeMillis();
};

/** A real window on the screen holding one component at the given size. */
struct TestWindow
{
    TestWindow (Component& content, int width, int height)
    {
        window.setUsingNativeTitleBar (false);
        window.setTitleBarHeight (0);
        window.setContentNonOwned (&content, false);
        window.setBounds (60, 60, width, height);
        content.setBounds (0, 0, width, height);
        window.setVisible (true);
    }

    ~TestWindow() { window.clearContentComponent(); }

    DocumentWindow window { "Test", Colours::grey, 0 };
};
} // namespace FerrovelTest
