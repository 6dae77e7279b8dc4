#pragma once

#include <JuceHeader.h>

/** Told every 40 ms while a rubber band exists, so its owner can scroll under it. */
class DragRangeSelectorListener
{
public:
    virtual void dragRangeSelectorTimerCallback() = 0;
};

/** The rubber band with which tiles are selected: spans the press point and the current point (in
    the parent's coordinates) and remembers which tile indexes it has swept. Lives from the mouse
    press to the release; message thread only. */
class DragRangeSelector : public Component, private Timer
{
public:
    DragRangeSelector (int x, int y, bool ctrlDown, bool shiftDown);
    ~DragRangeSelector() override;

    /** Bounds become the rectangle spanned by the start and (x, y): never a negative size. */
    void setEndPoint (int x, int y);

    void setDragged() { dragged = true; }
    bool isDragged() const { return dragged; }
    bool isCtrlDown() const { return ctrlDown; }
    bool isShiftDown() const { return shiftDown; }

    /** Whether the rectangle overlaps the bounds; shared edges count. */
    bool intersects (int x, int y, int w, int h) const;

    void addIndex (int index) { sweptIndexes.addIfNotAlreadyThere (index); }
    void removeIndex (int index) { sweptIndexes.removeFirstMatchingValue (index); }
    bool containsIndex (int index) const { return sweptIndexes.contains (index); }

    void setListener (DragRangeSelectorListener* l) { listener = l; }

    void paint (Graphics& g) override;

    static constexpr int timerIntervalMs = 40;

private:
    void timerCallback() override;

    Point<int> start, end;
    bool ctrlDown, shiftDown;
    bool dragged = false;
    Array<int> sweptIndexes;
    DragRangeSelectorListener* listener = nullptr;
    const Colour outlineColour { 192, 192, 0 };
    const Colour fillColour { outlineColour.withAlpha ((uint8) 64) };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DragRangeSelector)
};
