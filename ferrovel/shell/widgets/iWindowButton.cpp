/*
 * Paints a round button in layers, a grey disc, a glass sphere and a dark symbol, that share one
 * opacity depending on the button's state.
 */
#include "shell/widgets/iWindowButton.h"

iWindowButton::iWindowButton (const String& name, const Colour& buttonColour, const Path& normal, const Path& toggled)
    : Button (name), colour (buttonColour), normalShape (normal), toggledShape (toggled)
{
}

void iWindowButton::paintButton (Graphics& g, bool isMouseOver, bool isButtonDown)
{
    float alpha = isButtonDown ? 1.0f : (isMouseOver ? 0.9f : 0.8f);

    if (! isEnabled())
        alpha *= 0.5f;

    // The disc sits at the left, centred across the longer side (also when wider than high).
    const auto w = (float) getWidth(), h = (float) getHeight();
    // In a button of 20 by 30 the disc is first 20 across at (0, 5), then 18 at (1, 6) after the 5
    // percent margin.
    float d = jmin (w, h);
    float x = 0.0f;
    float y = (jmax (w, h) - d) * 0.5f;

    x += d * 0.05f;
    y += d * 0.05f;
    d *= 0.9f;

    g.setGradientFill (ColourGradient (Colour::greyLevel (0.9f).withAlpha (alpha), 0.0f, y + d,
                                       Colour::greyLevel (0.6f).withAlpha (alpha), 0.0f, y, false));
    g.fillEllipse (x, y, d, d);

    // Leaves two pixels of the grey disc visible as a rim around the sphere.
    x += 2.0f;
    y += 2.0f;
    d -= 4.0f;

    LookAndFeel_V2::drawGlassSphere (g, x, y, d, colour.withAlpha (alpha), 1.0f);

    const auto& shape = getToggleState() ? toggledShape : normalShape;
    g.setColour (Colours::black.withAlpha (alpha * 0.6f));
    // The symbol keeps its proportions within the middle 40 percent of the sphere.
    g.fillPath (shape, shape.getTransformToScaleToFit (x + d * 0.3f, y + d * 0.3f, d * 0.4f, d * 0.4f, true));
}
