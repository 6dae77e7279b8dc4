#pragma once

#include <JuceHeader.h>

/** What the enlarged view hands to the full-screen view and gets back when it ends: the movie,
    where it stands and whether it plays. Passed by value. */
struct FullScreenState
{
    File movieFile;
    double position = 0.0;   // seconds
    double duration = 0.0;   // seconds
    bool playing = false;
};
