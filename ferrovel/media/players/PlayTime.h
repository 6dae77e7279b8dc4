#pragma once

#include <JuceHeader.h>

/** The enlarged view's time display: the played time, "/" and the total time, each as
    hh:mm:ss. Setting a time stores it without repainting. Message thread only. */
class PlayTime : public Component
{
public:
    PlayTime();

    void setCurrentTime (double seconds) { currentTime = seconds; }
    void setTotalTime (double seconds) { totalTime = seconds; }
    double getCurrentTime() const { return currentTime; }
    double getTotalTime() const { return totalTime; }

    /** "00:00:00" for exactly 0; else hours, minutes and seconds of the time truncated to whole
        seconds, two digits each (hours may grow). Negative and non-finite times read as 0. */
    static String format (double seconds);

    void paint (Graphics& g) override;

private:
    double currentTime = 0.0;
    double totalTime = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlayTime)
};
