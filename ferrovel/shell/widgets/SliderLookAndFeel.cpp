/*
 * Paints a slider from the outside in: frame, box, track and then thumb. drawLinearSlider() fills
 * the whole component first and calls the background and thumb methods over it, so their order
 * decides what covers what. The track and thumb both take their size from the toolkit's thumb
 * radius less 2, which keeps them in proportion. Single-value sliders get the knob picture, the
 * two- and three-value ones the white pointers from the helper.
 */
#include "shell/widgets/SliderLookAndFeel.h"

#include "shell/widgets/KnobPicture.h"

namespace SliderLookAndFeelParts
{
const Colour frameGrey (96, 96, 96);
const Colour frameLight (128, 128, 128);
const Colour boxTop (90, 90, 90);
const Colour boxBottom (38, 38, 38);
// Black at alpha 0x14, 20 of 255, which darkens the track colour by about 8 percent at the
// gradient's far end. The outline's 0x4c is 76 of 255, about 30 percent.
const Colour trackShade (0x14000000);
const Colour trackOutline (0x4c000000);

/** The toolkit's glass pointers (and, for three values, its sphere) in white without outline. */
void drawWhitePointers (Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                        float maxSliderPos, Slider::SliderStyle style, float radius)
{
    const auto white = Colours::white;
    const auto fx = (float) x, fy = (float) y, fw = (float) width, fh = (float) height;

    // The sphere marks the current value. The three-value styles then go on to the next test as
    // well, which adds the pointers for the minimum and maximum.
    if (style == Slider::ThreeValueVertical)
        LookAndFeel_V2::drawGlassSphere (g, fx + fw * 0.5f - radius, sliderPos - radius, radius * 2.0f, white, 0.0f);
    else if (style == Slider::ThreeValueHorizontal)
        LookAndFeel_V2::drawGlassSphere (g, sliderPos - radius, fy + fh * 0.5f - radius, radius * 2.0f, white, 0.0f);

    if (style == Slider::TwoValueVertical || style == Slider::ThreeValueVertical)
    {
        // Limits the radius in a narrow slider: with radius 5 and width 10 it is 4. Only the
        // maximum pointer's place along the track uses it here.
        const auto sr = jmin (radius, fw * 0.4f);
        // The minimum pointer lies left of the centre line and the maximum one right of it. With x
        // 0, width 20 and radius 5 they start at 0 and 10; at width 12 the limits give 0 and 2, so
        // they overlap but stay inside. The last argument turns the pointer by quarter turns, here
        // so that each points at the centre line.
        LookAndFeel_V2::drawGlassPointer (g, jmax (0.0f, fx + fw * 0.5f - radius * 2.0f), minSliderPos - radius,
                                          radius * 2.0f, white, 0.0f, 1);
        LookAndFeel_V2::drawGlassPointer (g, jmin (fx + fw - radius * 2.0f, fx + fw * 0.5f), maxSliderPos - sr,
                                          radius * 2.0f, white, 0.0f, 3);
    }
    else if (style == Slider::TwoValueHorizontal || style == Slider::ThreeValueHorizontal)
    {
        // The same layout turned on its side, with the minimum pointer above the centre line and
        // the maximum one below. The limited radius now goes to the minimum pointer.
        const auto sr = jmin (radius, fh * 0.4f);
        LookAndFeel_V2::drawGlassPointer (g, minSliderPos - sr, jmax (0.0f, fy + fh * 0.5f - radius * 2.0f),
                                          radius * 2.0f, white, 0.0f, 2);
        LookAndFeel_V2::drawGlassPointer (g, maxSliderPos - radius, jmin (fy + fh - radius * 2.0f, fy + fh * 0.5f),
                                          radius * 2.0f, white, 0.0f, 4);
    }
}
} // namespace SliderLookAndFeelParts

SliderLookAndFeel::SliderLookAndFeel() : knob (getKnobPicture()) {}

SliderLookAndFeel::~SliderLookAndFeel() = default;

void SliderLookAndFeel::drawLinearSlider (Graphics& g, int x, int y, int width, int height, float sliderPos,
                                          float minSliderPos, float maxSliderPos, Slider::SliderStyle style,
                                          Slider& slider)
{
    namespace Parts = SliderLookAndFeelParts;

    // The frame and box cover the whole slider, whatever part of it the track takes.
    const int w = slider.getWidth(), h = slider.getHeight();

    g.setColour (Parts::frameGrey);
    // Each fill is one pixel further in than the last, so only a ring of the one before stays
    // visible. A slider of 40 by 100 gets three such rings and a box of 34 by 94 starting at 3, 3.
    g.fillRect (0, 0, w, h);
    g.setColour (Parts::frameLight);
    g.fillRect (1, 1, w - 2, h - 2);
    g.setColour (Parts::frameGrey);
    g.fillRect (2, 2, w - 4, h - 4);

    g.setGradientFill (ColourGradient::vertical (Parts::boxTop, 3.0f, Parts::boxBottom, (float) (h - 3)));
    g.fillRect (3, 3, w - 6, h - 6);

    // A bar style ends here with the empty box, without track or thumb.
    if (style == Slider::LinearBar)
        return;

    drawLinearSliderBackground (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
    drawLinearSliderThumb (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
}

void SliderLookAndFeel::drawLinearSliderBackground (Graphics& g, int x, int y, int width, int height, float, float,
                                                    float, Slider::SliderStyle, Slider& slider)
{
    namespace Parts = SliderLookAndFeelParts;

    const auto r = (float) (getSliderThumbRadius (slider) - 2);
    const auto top = slider.findColour (Slider::trackColourId);
    const auto bottom = top.overlaidWith (Parts::trackShade);
    const auto fx = (float) x, fy = (float) y, fw = (float) width, fh = (float) height;

    Path track;

    if (slider.isHorizontal())
    {
        // The bar is r thick and runs half of r past both ends, so that it still shows beyond a
        // thumb at either limit. With x 10, width 100 and r 7 it goes from 6.5 to 113.5.
        const Rectangle<float> box (fx - r * 0.5f, fy + fh * 0.5f - r * 0.5f, fw + r, r);
        g.setGradientFill (ColourGradient::vertical (top, box.getY(), bottom, box.getBottom()));
        track.addRoundedRectangle (box, 5.0f);
    }
    else
    {
        // Shifted along its length compared with the horizontal bar: with y 10, height 100 and r 7
        // it goes from 6 to 113. The gradient runs across the bar here too, from left to right.
        const Rectangle<float> box (fx + fw * 0.5f - r * 0.5f, fy - r + 3.0f, r, fh + r);
        g.setGradientFill (ColourGradient::horizontal (top, box.getX(), bottom, box.getRight()));
        track.addRoundedRectangle (box, 1.0f);
    }

    g.fillPath (track);
    g.setColour (Parts::trackOutline);
    g.strokePath (track, PathStrokeType (0.5f));
}

void SliderLookAndFeel::drawLinearSliderThumb (Graphics& g, int x, int y, int width, int height, float sliderPos,
                                               float minSliderPos, float maxSliderPos, Slider::SliderStyle style,
                                               Slider& slider)
{
    const auto r = (float) (getSliderThumbRadius (slider) - 2);

    // The helper draws only two- and three-value styles, so any other style that comes this way
    // gets no thumb.
    if (style != Slider::LinearHorizontal && style != Slider::LinearVertical)
    {
        SliderLookAndFeelParts::drawWhitePointers (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, r);
        return;
    }

    const bool vertical = style == Slider::LinearVertical;
    // The slider position gives the centre along the track, and the middle of the given area gives
    // it across.
    const float centreX = vertical ? (float) x + (float) width * 0.5f : sliderPos;
    const float centreY = vertical ? sliderPos : (float) y + (float) height * 0.5f;

    g.setOpacity (1.0f);  // a picture takes the opacity of the colour last set
    // Drawn at its own size with its corner on whole pixels: a centre of (50, 10) and r 7 put the
    // corner at (44, 3).
    g.drawImageAt (knob, roundToInt (centreX - r + 1.0f), roundToInt (centreY - r));
}
