#pragma once

#include <JuceHeader.h>

/** The edit mode's range arithmetic. Positions are unsigned counts of 0.1 ms ("units": seconds x
    10000, truncated); label texts are made from milliseconds. Every difference is taken so that it
    cannot wrap below 0, and the start never passes the end. */
namespace EditRange
{
constexpr uint32 unitsPerSecond = 10000;
constexpr uint32 markerStep = 10000;   // the step buttons move a marker by 1 s
constexpr uint32 minimumGap = 1000;    // the markers stay 0.1 s apart
/** The position bar holds int values: longer media are clamped to this many units (about 59 h). */
constexpr uint32 largestUnits = 0x7fffffff;

/** seconds x 10000, truncated, within 0..largestUnits. */
uint32 secondsToUnits (double seconds);
/** seconds x 1000, truncated, within 0..largestUnits / 10. */
int secondsToMilliseconds (double seconds);

/** value rounded down to a multiple of 100 (1/100 s), plus 50: the middle of that step. */
int snapToHundredth (int value);

enum class StepButton { setStartL, setStartR, setEndL, setEndR, other };

struct Range { uint32 start, end; };

/** The range after a click on a step button, with start, end and maximum as the markers hold
    them: a marker moved by markerStep, kept within 0..maximum and minimumGap from the other. The
    range is unchanged for other buttons. */
Range stepMarkers (StepButton button, uint32 start, uint32 end, uint32 maximum);

/** Enable rules of the step buttons, on values rounded down to 1/100 s. */
struct MarkerButtonsEnabled { bool setStartL, setStartR, setEndL, setEndR; };
MarkerButtonsEnabled markerButtonsEnabled (uint32 start, uint32 end, uint32 maximum);

/** Enable rules of PrevFrame and NextFrame from the bar's value and maximum (1/100 s steps). */
struct FrameButtonsEnabled { bool prevFrame, nextFrame; };
FrameButtonsEnabled frameButtonsEnabled (int value, int maximum);

/** "hh:mm:ss" of a value in units, for the position bar's tooltip. */
String barTooltipText (int value);

/** The time text of milliseconds in a printf-style format taking hours, minutes and seconds. A
    format with anything but at most three plain integer conversions (and "%%") is replaced by
    "%d:%02d:%02d"; formatIsSafe tells which. */
String formatHms (const String& format, int milliseconds);
bool formatIsSafe (const String& format);
} // namespace EditRange
