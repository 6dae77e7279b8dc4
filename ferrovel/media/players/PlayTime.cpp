/*
 * Shows the played and total seconds as two clock texts with a slash between; both are formatted
 * afresh at every paint from the stored values.
 */
#include "media/players/PlayTime.h"

#include <cmath>

PlayTime::PlayTime()
{
    setName ("PlayTime");
    setInterceptsMouseClicks (false, false);
}

String PlayTime::format (double seconds)
{
    // Beyond about 68 years a time has no meaning here; this also keeps the int conversion defined.
    if (seconds == 0.0 || ! std::isfinite (seconds) || seconds < 0.0 || seconds > 2.0e9)
        return "00:00:00";
    const int s = (int) seconds;
    // 3725.9 is cut to 3725, giving 1 hour, 62 % 60 = 2 minutes and 5 seconds: "01:02:05".
    return String::formatted ("%02d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
}

void PlayTime::paint (Graphics& g)
{
    g.fillAll (Colour::fromRGB (60, 60, 60));
    g.setColour (Colours::white);
    g.setFont (Font ("Arial", 12.0f, Font::plain));
    g.drawFittedText (format (currentTime), 0, 5, 60, 10, Justification::centred, 1);
    g.drawFittedText ("/", 60, 5, 5, 10, Justification::centred, 1);
    g.drawFittedText (format (totalTime), 65, 5, 60, 10, Justification::centred, 1);
}
