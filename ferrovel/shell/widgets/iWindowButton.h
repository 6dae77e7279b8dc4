#pragma once

#include <JuceHeader.h>

/** A round title-bar button of the main window and the dialogs (close, minimise, maximise): a grey
    disc holding a glass sphere in the button's colour, with its shape in dark ink on top. The
    toggled shape shows while the toggle state is on (the maximise button of a full-screen window).
    The shapes are scaled to fit the sphere's middle, keeping their proportions. Message thread only. */
class iWindowButton : public Button
{
public:
    iWindowButton (const String& name, const Colour& colour, const Path& normalShape, const Path& toggledShape);

    Colour getColour() const { return colour; }
    const Path& getNormalShape() const { return normalShape; }
    const Path& getToggledShape() const { return toggledShape; }

    void paintButton (Graphics& g, bool isMouseOver, bool isButtonDown) override;

private:
    Colour colour;
    Path normalShape, toggledShape;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (iWindowButton)
};
