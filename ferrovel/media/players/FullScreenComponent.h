#pragma once

#include <JuceHeader.h>

#include <memory>

#include "media/players/FullScreenListener.h"
#include "media/players/SliderEx.h"
#include "shell/widgets/MovieClickComponent.h"

class MovaraComponent;
class PopupSlider;
class VolumePopupWindow;

/** The content of the full-screen window: its own player of the movie handed in, over the whole
    window but a 20-pixel strip at the bottom with the start button, the position bar (SliderEx,
    0..1024), the mute button with its volume pop-up and the end button. setState hands a state
    in; the 100 ms timer's next tick loads the movie and resumes at the state's position and play
    state. The player shows only once its picture at that position has been drawn (a load draws
    the movie's first frame first), or after pictureWaitBoundMs without one. The end button and a click on the movie ask the listener to end full screen. A file that
    cannot be opened leaves the player empty (an error-log line names it) and the state unchanged.
    Message thread only. */
class FullScreenComponent : public Component,
                            public Button::Listener,
                            public SliderExListener,
                            public Slider::Listener,
                            public Timer,
                            public MovieClickListener
{
public:
    FullScreenComponent();
    ~FullScreenComponent() override;

    void setListener (FullScreenListener* l) { listener = l; }
    void setState (FullScreenState newState);
    /** The player's state (its movie file, position, duration and play state), also stored. With
        no movie open it is the state last stored. */
    FullScreenState getState();
    void stopMovie();
    void closeMovie();

    /** The end lock: end requests are ignored while it is set (see FullScreenWnd). */
    bool isEndLocked() const { return endLocked; }
    void lockEnd() { endLocked = true; endLockMs = 0; }

    static constexpr int timerMs = 100;
    static constexpr int endLockSpanMs = 1000;
    static constexpr int pictureCheckMs = 10;
    static constexpr int pictureWaitBoundMs = 2000;

    void buttonClicked (Button* button) override;
    void sliderExValueChanged (SliderEx* slider) override;
    void getSliderExTooltip (SliderEx*, String&) override {}
    void sliderExReleased (SliderEx* slider) override;
    void sliderValueChanged (Slider* slider) override;
    void movieClicked (MovieClickComponent*) override;

    /** One tick (also what tests run to step the view). */
    void timerCallback() override;
    void paint (Graphics& g) override;
    void resized() override;

    MovaraComponent& getPlayer() const { return *player; }
    DrawableButton& getStartButton() const { return *startButton; }
    DrawableButton& getEndButton() const { return *endButton; }
    DrawableButton& getMuteButton() const { return *muteButton; }
    PopupSlider& getVolumePopup() const { return *volumePopup; }
    SliderEx& getPositionBar() const { return *positionBar; }
    MovieClickComponent& getClickCatcher() const { return *clickCatcher; }
    bool isVolumePopupShown() const;
    bool isPlayingFlagSet() const { return playing; }
    /** Whether the loaded movie's player waits, hidden, for its picture at the resumed position. */
    bool isWaitingForPicture() const;

private:
    void loadMovie();
    /** Shows the player once the picture at the state's position is drawn (or the wait ran out). */
    void showPlayerWhenPictured();
    bool isPictureAtPosition() const;
    void updateVolumePopup();
    void layOutMovie();
    /** Bar value for the position: trunc (position / duration x 1024), 0 without a duration. */
    static int barValueFor (double position, double duration);

    OwnedArray<Drawable> drawables;
    std::unique_ptr<MovaraComponent> player;
    std::unique_ptr<Component> movieHost;
    std::unique_ptr<MovieClickComponent> clickCatcher;
    std::unique_ptr<DrawableButton> startButton, endButton, muteButton;
    std::unique_ptr<PopupSlider> volumePopup;
    std::unique_ptr<VolumePopupWindow> volumeWindow;
    class PictureWait;
    std::unique_ptr<PictureWait> pictureWait;
    FullScreenState state;
    FullScreenListener* listener = nullptr;
    std::unique_ptr<SliderEx> positionBar;
    bool playing = false;
    bool endLocked = false;
    int endLockMs = 0;
    bool loadFailed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FullScreenComponent)
};
