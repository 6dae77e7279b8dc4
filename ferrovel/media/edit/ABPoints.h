#pragma once

#include <JuceHeader.h>

class ABPoints;

/** Told when the user moves a marker of ABPoints (never of changes made by code). Message thread. */
class ABPointsListener
{
public:
    virtual void abPointsChanged (ABPoints* markers, bool startMarker) = 0;
    virtual void abPointsReleased (ABPoints*) {}

protected:
    ~ABPointsListener() = default;
};

/** The start and end markers of a range 0..maximum (unsigned values), dragged with the left mouse
    button (Shift: fine steps of fineStepValue per fineStepPixels) and kept at least minimumGap
    apart. Value v sits at pixel s + v W / (maximum + 1), s and e being the pictures' widths and
    W := width - s - e: the start picture ends there, the end picture begins there. Only the part
    of a picture below its top grabFreeRows rows can be grabbed. Users read maximum, start, end,
    startX and endX and set maximum, the fine steps and the tooltip texts directly; start and end
    change through setRange or the mouse. A widget no wider than its pictures places both at their
    origin. Message thread only. */
class ABPoints : public Component, public SettableTooltipClient
{
public:
    /** The pictures are not owned (image cache). */
    ABPoints (ABPointsListener* listener, const Image& startImage, const Image& endImage);

    static constexpr uint32 minimumGap = 1000;
    static constexpr int grabFreeRows = 10;

    /** Takes the pair (each at most maximum) unless the start lies within minimumGap of the end,
        which keeps the previous pair; an end below minimumGap is taken as it is, with the start
        held at or below it. The pixel positions are computed again in either case. */
    void setRange (uint32 newStart, uint32 newEnd);

    /** Which marker a point in the widget grabs: the nearer one when both hold, the end on a tie. */
    void hitTestMarkers (int x, int y, bool& onStart, bool& onEnd) const;

    void mouseMove (const MouseEvent& e) override;
    void mouseDown (const MouseEvent& e) override;
    void mouseDrag (const MouseEvent& e) override;
    void mouseUp (const MouseEvent& e) override;
    void mouseEnter (const MouseEvent&) override {}
    void mouseExit (const MouseEvent&) override {}
    void paint (Graphics& g) override;
    void resized() override {}

    ABPointsListener* const listener;
    uint32 maximum = 4095;
    uint32 start = 0, end = 4095;
    int startX = 0, endX = 0;
    const Image startImage, endImage;
    uint32 dragStartValue = 0;
    bool dragging = false;
    bool fine = false;
    bool draggingEnd = false;
    int dragStartX = 0;
    int grabOffset = 0;
    bool tooltipSuppressed = false;
    uint32 fineStepValue = 0;
    int fineStepPixels = 0;
    String startTooltip, endTooltip;

private:
    int markerTrackWidth() const { return getWidth() - startImage.getWidth() - endImage.getWidth(); }
    int pixelFor (uint32 v) const;
    int64 proposedValue (int x) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ABPoints)
};
