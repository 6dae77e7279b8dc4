#pragma once

#include "media/players/FullScreenState.h"

/** Hears about the full-screen view: the user asking to leave it (told to the window), and the
    state it ended in (told to the enlarged view). Message thread. */
class FullScreenListener
{
public:
    virtual void fullScreenEndRequested() {}
    virtual void fullScreenEnded (FullScreenState) {}

protected:
    ~FullScreenListener() = default;
};
