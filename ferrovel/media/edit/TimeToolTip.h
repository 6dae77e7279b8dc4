#pragma once

#include <JuceHeader.h>

class EditSlider;

/** The time balloon that follows the mouse over a position bar: a 60 x 27 temporary desktop window
    of its own, always on top, hidden until its owner shows it. It hides itself when the mouse
    enters it. The window joins the desktop on the first showAt, so a bar can be made without a
    display. Message thread only. */
class TimeToolTip : public Component
{
public:
    explicit TimeToolTip (EditSlider* owner);
    ~TimeToolTip() override;

    static constexpr int width = 60;

    /** Sets the text and places the window centred on screenX with its bottom edge at screenY;
        making it visible is the caller's. */
    void showAt (const String& text, int screenX, int screenY);

    /** Hides the window and takes it off the desktop (its owner is hidden or goes away). */
    void dismiss();

    const String& getText() const { return text; }
    EditSlider* getOwner() const { return owner; }

    void paint (Graphics& g) override;
    void mouseEnter (const MouseEvent&) override;

private:
    Image background;
    String text;
    EditSlider* owner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TimeToolTip)
};
