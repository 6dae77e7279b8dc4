#pragma once

// media/players: the players of one recording: the enlarged view (ModeEnlargeView, also shown in
// the player overlay); the full-screen player belongs here too.

#include "shell/modes/ModeBase.h"

class PlayComponent;

/** The enlarged view of one recording (ModeType::enlargeView, and inside the player overlay): for now
    an empty page. */
class ModeEnlargeView : public ModeBase
{
public:
    ModeEnlargeView();

    /** Remembers the overlay that owns this view; null for the work area's own view. */
    void setPlayComponent (PlayComponent* owner) { playComponent = owner; }
    PlayComponent* getPlayComponent() const { return playComponent; }

    void windowActivityChanged (bool isActive);

    /** Stops the movie, visible or not (the main window is being minimised). */
    void stopPlayback();

    int manageFile (int fileOperationType, const String& path) override;
    void paint (Graphics& g) override;

private:
    PlayComponent* playComponent = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModeEnlargeView)
};
