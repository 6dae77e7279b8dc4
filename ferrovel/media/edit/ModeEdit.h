#pragma once

// media/edit: the edit mode, where a recording is trimmed, marked and saved. Start with ModeEdit.

#include <JuceHeader.h>

#include <memory>

#include "media/edit/ABPoints.h"
#include "media/edit/EditSlider.h"
#include "media/edit/PopupSlider.h"
#include "progress/ProgressProcess.h"
#include "shell/dialogs/SaveDestination.h"
#include "shell/modes/ModeBase.h"
#include "shell/widgets/PointerRestWatch.h"

class MovaraComponent;

/** The edit (trim) mode (ModeType::edit): plays the current recording, marks a range with two markers and
    the step buttons, plays the marked range, steps by a second and saves the picture shown as a
    JPEG. Positions and the range are unsigned counts of 0.1 ms (see EditRange); the movie
    component speaks seconds. Playing the range, the movie stops by itself at the end marker, its
    sound to the sample, without waiting for a tick. A 400 ms timer loads the file after the mode
    is shown, follows the playback (a range found at its end is put on the end marker) and runs the
    volume pop-up, which is a desktop window of its own while it shows. It
    sleeps while nothing it follows can change (the file loaded, the movie stopped, the bar not
    dragged, the pop-up closed, no save running, the pointer at rest) and wakes with the pointer,
    a click, a drag or a change of the markers or the volume.
    Saving the range (the Save button, manageFile and canChangeMode, ModeEditSave.cpp) writes the
    marked range as a movie or its sound into a folder the user chooses, while the progress program
    shows that the window is busy. A save that fails or is undone leaves the player on the source
    with the user's marked range and the unsaved flag, and removes only what it wrote. Message
    thread only. */
class ModeEdit : public ModeBase,
                 public Button::Listener,
                 private Timer,
                 public EditSliderListener,
                 public ABPointsListener,
                 public Slider::Listener
{
public:
    ModeEdit();
    ~ModeEdit() override;

    /** Hides the position bar's time tooltip when the main window becomes inactive. */
    void windowActivityChanged (bool isActive);

    /** The whole movie becomes the range; the bar goes to 0. */
    void resetRange();
    void stopAtRangeStart();
    void updateMarkerButtons();
    void updateFrameButtons();
    /** Enables (loaded) or disables (not loaded) everything but Save and the pop-up. */
    void setControlsEnabled();
    /** Movie volume 0 while muted, else the shared volume. */
    void applyVolume();
    void restoreButtonTooltips();

    static int snapToHundredth (int value);
    /** Milliseconds as the message file's time and total formats show them. */
    static String formatTime (int milliseconds);
    static String formatTotal (int milliseconds);

    int manageFile (int fileOperationType, const String& path) override;
    bool canChangeMode (int newMode) override;

    /** The range as a movie at destination under the progress program; false (nothing of it left
        behind) when the export failed. */
    bool saveRangeAsMovie (const File& destination);
    /** The upload limits (duration of the range or of the whole movie, size of the source file),
        with a message box when one is exceeded. */
    bool checkUploadLimits (bool useRange, bool checkSize);
    void endBusy();
    void disableRangeWidgets();
    void abandonSave();
    bool isBusy() const { return busy; }
    bool isLeaving() const { return leaving; }

    /** The progress program's argument for a save of the range [start, end] (0.1 ms units): the
        pace is 1 + the range's whole seconds / divisor (64 for a movie, 48 for a sound). */
    static String makeSaveProgressArguments (uint32 start, uint32 end, int divisor, Rectangle<int> mainWindow,
                                             const String& typeface);
    static constexpr int timerIntervalMs = 400;
    static constexpr int movieSaveDivisor = 64;
    static constexpr int soundSaveDivisor = 48;

    /** The sound file's extension for a source: "." + the sound kind ("mp3" or "wav"; empty without
        sound), upper case unless the source's own extension is lower case. */
    static String soundSaveExtension (const String& soundKind, const File& source);

    /** What the destination dialog answered: OK, sound only, and the folder chosen. */
    using SaveDestination = ::SaveDestination;
    /** Answers this mode's destination dialog in place of the user while set (tests); it is told
        whether the sound-only toggle may be changed and whether it is shown. Null restores the dialog. */
    using SaveDestinationResponder = SaveDestination::Responder;
    static void setSaveDestinationResponder (SaveDestinationResponder responder);

    void paint (Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;
    void mouseMove (const MouseEvent& e) override;

    void buttonClicked (Button* button) override;
    void buttonStateChanged (Button* button) override;
    void editSliderValueChanged (EditSlider* slider) override;
    void getEditSliderTooltip (EditSlider* slider, int value, String& text) override;
    void editSliderReleased (EditSlider* slider) override;
    void abPointsChanged (ABPoints* markers, bool startMarker) override;
    void sliderValueChanged (Slider* slider) override;

    /** One tick of the 400 ms timer (also what tests run to step the mode). */
    void timerCallback() override;

    /** Widgets by role, for the players' tests. */
    enum ButtonId { setStart, setStartL, setStartR, setEnd, setEndL, setEndR,
                    play, nextFrame, prevFrame, snapShot, volume, save, buttonCount };
    DrawableButton& getButton (ButtonId id) const { return *buttons[id]; }
    MovaraComponent& getMovie() const { return *movie; }
    EditSlider& getPositionBar() const { return *positionBar; }
    ABPoints& getMarkers() const { return *markers; }
    PopupSlider& getVolumePopup() const { return *volumePopup; }
    Label& getTimeLabel() const { return *timeLabel; }
    Label& getStartLabel() const { return *startLabel; }
    Label& getEndLabel() const { return *endLabel; }
    Label& getTotalLabel() const { return *totalLabel; }
    bool isLoaded() const { return loadedState == 1; }
    bool hasVideo() const { return hasVideoFlag; }
    bool isVolumePopupShown() const { return volumePopup->isOpaque(); }
    /** Whether the 400 ms tick runs now (it sleeps while nothing it follows can change). */
    bool isFollowing() const { return isTimerRunning(); }
    /** The title drawn above the player: the kind of file, two spaces and its name. */
    String getTitleText() const;

private:
    void createButtons();
    void createLabels();
    void layOutMovie();
    File currentFile() const;
    bool currentFileIsMovie() const;
    void loadCurrentFile();
    void followPlayback();
    bool hasPlaybackToFollow() const;
    /** Starts the tick again while the mode shows, after something that it follows may have changed. */
    void followAgain();
    void stopAtEndMarker();
    void updateVolumePopup();
    void showVolumePopup();
    void hideVolumePopup();
    void setMarkerTooltips();
    void setPosition (uint32 units);
    void playClicked();
    /** Plays from the position to the end marker, where picture and sound stop by themselves: no
        sound past the marker is heard, whenever the tick that follows the stop comes. */
    void playRange();
    /** A range playing on after the end marker moved stops where the marker now is (at once when
        the position is already there or past it). */
    void playOnToTheEndMarker();
    void volumeClicked();
    void stepFrame (bool forward);
    void stepMarkers (Button* button);
    void setStartHere();
    void setEndHere();
    void takeSnapShot();
    void saveRangeClicked();
    SaveDestination askSaveDestination (bool toggleShown);
    String destinationFor (const SaveDestination& answer, bool onlySound);
    int saveRangeAsSound (const File& destination);
    void waitForProgressProgram (int divisor);
    void endProgressProgram();
    /** Loads the source file again; with keepRange the user's markers and unsaved flag come back
        (after a failed or undone save), else the whole movie is the range and nothing is unsaved. */
    void reloadSource (bool keepRange);
    void showHost();
    void hideHost();
    void showUploadLimitBox (const char* path);
    void showRangeLabels();
    String buttonTooltipText (ButtonId id) const;
    bool isMarkerButton (Button* button) const;

    std::unique_ptr<Component> movieHost;
    std::unique_ptr<MovaraComponent> movie;
    std::unique_ptr<DrawableButton> buttons[buttonCount];
    std::unique_ptr<Label> startLabel, endLabel, totalLabel, timeLabel;
    std::unique_ptr<PopupSlider> volumePopup;
    std::unique_ptr<EditSlider> positionBar;
    std::unique_ptr<ABPoints> markers;
    Image soundPicture;

    int loadedState = 0;
    bool playFlag = false;
    bool hasVideoFlag = true;
    bool busy = false;      // a save dialog or a save runs (saving the range)
    bool leaving = false;   // canChangeMode runs a save: the source is not loaded again afterwards
    Pipe* progressPipe = nullptr;
    uint32 savedStart = 0, savedEnd = 0;   // the user's range while a save runs
    double lastDuration = 0;
    PointerRestWatch pointerWatch { *this, [this] { followAgain(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModeEdit)
};
