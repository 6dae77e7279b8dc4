#pragma once

// media/players: the players of one recording. ModeEnlargeView is the enlarged view (ModeType 2,
// and inside the player overlay); it hands its movie to the full-screen view (FullScreenWnd with
// its FullScreenComponent and SliderEx bar) and takes it back through FullScreenListener.

#include <JuceHeader.h>

#include <functional>
#include <memory>

#include "media/edit/EditSlider.h"
#include "media/players/FullScreenListener.h"
#include "media/players/PlayTime.h"
#include "shell/modes/ModeBase.h"
#include "shell/widgets/MovieClickComponent.h"
#include "shell/widgets/PointerRestWatch.h"

class Anime;
class FullScreenWnd;
class KeyboardReturn;
class MovaraComponent;
class PopupSlider;
class VolumePopupWindow;

/** The enlarged view of the current recording: a large player with a start (play/pause) button, a
    position bar (0..1024), the played and total time, a mute button with a volume pop-up, a button
    (and a click on the movie) that switches to full screen, and a close button that only the
    player overlay's instance acts on. Shown, it loads the current file on the first tick of a
    200 ms timer (the load animation turns meanwhile) and plays it, then follows it every 100 ms
    while there is something to follow: a movie playing (or paused by a drag of the bar), the
    full-screen lock, the volume pop-up, a load to come or the pointer moving over the view. A
    stopped movie under a resting pointer leaves the timer asleep until the pointer moves or a
    button starts the movie again; hidden, it closes the movie. Sound files (".mp3", ".wav", ".m4a") play under the sound picture
    and cannot go full screen. A file that cannot be opened stops the animation, writes an
    error-log line naming it and leaves the view without a movie (start, seek and full screen do
    nothing) until it is shown again. Message thread only. */
class ModeEnlargeView : public ModeBase,
                        public Button::Listener,
                        public EditSliderListener,
                        public Slider::Listener,
                        public Timer,
                        public FullScreenListener,
                        public MovieClickListener
{
public:
    ModeEnlargeView();
    ~ModeEnlargeView() override;

    /** Remembers the overlay that owns this view (null for the work area's own view) and how the
        close button closes it; closeOwner deletes this view. */
    void setPlayComponent (Component* owner, std::function<void()> closeOwner)
    {
        playComponent = owner;
        closePlayComponent = std::move (closeOwner);
    }
    Component* getPlayComponent() const { return playComponent; }

    /** Hides the position bar's time tooltip when the main window became inactive. */
    void windowActivityChanged (bool isActive);

    /** Stops the movie, visible or not (the main window is being minimised). */
    void stopPlayback();

    /** Switches to full screen, unless the lock is set, no movie is held or the sound picture
        shows. When full screen ends, the window of the view is active again and the component
        that had the keyboard before has it again (see KeyboardReturn). */
    void enterFullScreen();

    int manageFile (int fileOperationType, const String& path) override;
    bool canChangeMode (int newMode) override;
    void windowMoved() override {}
    void playComponentClosed() override {}

    void visibilityChanged() override;
    void paint (Graphics& g) override;
    void resized() override;
    void mouseDoubleClick (const MouseEvent&) override {}

    void buttonClicked (Button* button) override;
    void editSliderValueChanged (EditSlider* slider) override;
    void getEditSliderTooltip (EditSlider* slider, int value, String& text) override;
    void editSliderReleased (EditSlider* slider) override;
    void sliderValueChanged (Slider* slider) override;
    /** One tick of the timer (also what tests run to step the view). */
    void timerCallback() override;
    void fullScreenEndRequested() override {}
    void fullScreenEnded (FullScreenState state) override;
    void movieClicked (MovieClickComponent*) override;

    /** The seek of a bar value: trunc (duration x value / 1024 x 100) / 100 + 0.005 seconds. */
    static double seekPosition (double duration, int value);
    /** The bar's tooltip: hh:mm:ss of trunc (duration x value / 1024) seconds. */
    static String tooltipText (double duration, int value);

    static constexpr int loadTimerMs = 200;
    static constexpr int playTimerMs = 100;
    static constexpr int animeIntervalMs = 20;
    static constexpr int lockSpanMs = 1000;

    /** Widgets, for the players' tests. */
    DrawableButton& getStartButton() const { return *startButton; }
    DrawableButton& getMuteButton() const { return *muteButton; }
    DrawableButton& getFullScreenButton() const { return *fullScreenButton; }
    DrawableButton& getCloseButton() const { return *closeButton; }
    EditSlider& getPositionBar() const { return *positionBar; }
    PopupSlider& getVolumePopup() const { return *volumePopup; }
    MovieClickComponent& getClickCatcher() const { return *clickCatcher; }
    MovaraComponent& getPlayer() const { return *player; }
    Component& getMovieHost() const { return *movieHost; }
    PlayTime& getPlayTime() const { return *playTime; }
    Anime& getLoadAnime() const { return *loadAnime; }
    FullScreenWnd* getFullScreenWnd() const { return fullScreenWnd.get(); }
    bool isVolumePopupShown() const;
    bool isPlayingFlagSet() const { return playing; }
    bool showsMovie() const { return movieShown; }
    bool isFullScreenLocked() const { return fullScreenLocked; }
    /** Whether the 100 ms tick runs now (it sleeps while nothing it follows can change). */
    bool isFollowing() const { return isTimerRunning(); }

private:
    void createButtons();
    File currentFile() const;
    void loadCurrentFile();
    void failLoad (const File& file);
    void updateVolumePopup();
    void placeVolumePopup();
    Rectangle<int> volumePopupArea() const;
    void layOutMovie();
    void leaveKioskMode();
    /** Whether the tick has more than the pointer to follow (see the class comment). */
    bool hasPlaybackToFollow() const;
    /** Starts the 100 ms tick again when the shown view's tick sleeps. */
    void followAgain();

    std::unique_ptr<DrawableButton> startButton, muteButton, fullScreenButton, closeButton;
    std::unique_ptr<EditSlider> positionBar;
    std::unique_ptr<PopupSlider> volumePopup;
    std::unique_ptr<VolumePopupWindow> volumeWindow;
    std::unique_ptr<MovieClickComponent> clickCatcher;
    std::unique_ptr<MovaraComponent> player;
    std::unique_ptr<Component> movieHost;
    Image soundPicture;
    Image loadFrames[12];
    OwnedArray<Drawable> drawables;
    std::unique_ptr<PlayTime> playTime;
    std::unique_ptr<FullScreenWnd> fullScreenWnd;
    /** Where the keyboard was when full screen began; it goes back there when full screen ends. */
    std::unique_ptr<KeyboardReturn> keyboardReturn;
    bool playing = false;
    bool movieShown = true;
    Component* playComponent = nullptr;
    std::function<void()> closePlayComponent;
    std::unique_ptr<Anime> loadAnime;
    bool fullScreenLocked = false;
    int fullScreenLockMs = 0;
    double knownDuration = 0.0;
    bool loadFailed = false;
    PointerRestWatch pointerWatch { *this, [this] { followAgain(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModeEnlargeView)
};
