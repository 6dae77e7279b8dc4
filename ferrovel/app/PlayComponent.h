#pragma once

#include "shell/modes/RequestListener.h"

class ModeEnlargeView;

/** The player overlay: dims the main window and plays the current recording in an enlarged view
    centred on it. A click on the dimmed margin, or the view's close button, closes it. */
class PlayComponent : public Component
{
public:
    PlayComponent();
    ~PlayComponent() override;

    void setRequestListener (RequestListener* listener) { requestListener = listener; }

    /** Hides the view and asks the owner to close the overlay, which deletes this object:
        nothing may touch it after the call. */
    void close();

    ModeEnlargeView& getEnlargeView() { return *enlargeView; }

    void paint (Graphics& g) override;
    void resized() override;
    void mouseDown (const MouseEvent& event) override;

private:
    std::unique_ptr<ModeEnlargeView> enlargeView;
    RequestListener* requestListener = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlayComponent)
};
