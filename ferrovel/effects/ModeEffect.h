#pragma once

// effects: the audio effect engine: the effect mode (ModeEffect, its menus and their look), the
// effect chain it runs on a recording's sound, the presets, and the host of the DSP libraries.

#include <JuceHeader.h>

#include <functional>
#include <memory>

#include "effects/EffectPullDownMenu.h"
#include "progress/ProgressProcess.h"
#include "shell/dialogs/SaveDestination.h"
#include "shell/modes/ModeBase.h"

class MovaraComponent;

/** The effect mode (ModeType::effect): three menus choose a Reverb, a Mastering and a Normalize
    preset (index 0 of each is no effect); Audition plays the first min(30 s, duration) of the
    current recording in a loop, processed by the chosen Reverb and Mastering (the unprocessed
    recording when neither is chosen); Save writes the processed recording as a new movie (the
    source's pictures, the processed and normalised sound) or as a WAV file into a folder the user
    picks. Preparing an audition and saving run synchronously on the message thread while the
    progress program shows that the window is busy (the window is dimmed).

    The page and the audition are in ModeEffect.cpp and ModeEffectAudition.cpp; saving, the upload
    limits and leaving the mode in ModeEffectSave.cpp.

    Temporary files ("tmpmovie", "tmpwave", "efxmovie", numbered (2), (3) ... when taken) lie in the
    application's temporary folder and stay there until that folder is cleared.

    A save never leaves a partial or unprocessed file at its destination: when the chain fails the
    save fails with the save error. The audition plays the unprocessed sound instead (the error log
    says why). Message thread only. */
class ModeEffect : public ModeBase,
                   public Button::Listener,
                   public Timer,
                   public ComboBox::Listener
{
public:
    ModeEffect();
    ~ModeEffect() override;

    //==============================================================================
    // The page (ModeEffect.cpp).
    void visibilityChanged() override;
    void paint (Graphics& g) override;
    void resized() override;
    void buttonClicked (Button* button) override;
    void comboBoxChanged (ComboBox* comboBox) override;

    /** The menu width and the first menu's x for a page width W and an Audition picture width:
        180 wide, narrower below W = pictureWidth + 610; the row of menus and buttons centred. */
    static int menuWidthFor (int pageWidth, int auditionPictureWidth);
    static int firstMenuXFor (int pageWidth, int menuWidth, int auditionPictureWidth);

    /** Places movieContainer and the movie (centred, scaled to fit with its proportions). */
    void layoutMovie();

    //==============================================================================
    // The audition (ModeEffectAudition.cpp).

    /** Rewrites the WAV file at wavPath in place with the chosen Reverb, Mastering and Normalize
        presets (the audition skips the normalisation). False when the file could not be
        processed; the error log says why. */
    bool applyEffectChain (const String& wavPath, bool skipNormalize);

    void startAudition();
    /** Audition off, the movie stopped and the current file loaded again at position. */
    void stopAudition (double position);
    void stopAuditionIfPlaying();
    /** One 100 ms tick of the audition loop (also what tests run to step it). */
    void timerCallback() override;

    /** Whether the loop starts again: the position has reached the loop's length less 30 ms. */
    static bool shouldRestartAudition (double position, double auditionLength);
    static constexpr double maxAuditionSeconds = 30.0;
    static constexpr int auditionTimerMs = 100;

    bool isAuditionEffectSelected() const;

    //==============================================================================
    // Saving and leaving the mode (ModeEffectSave.cpp).

    /** 3 saves a movie, 4 a WAV file at destinationPath: 0 saved, 1 failed (the save error has been
        shown, nothing is left at the destination), 2 any other type (nothing done). */
    int manageFile (int fileOperationType, const String& destinationPath) override;
    bool canChangeMode (int newMode) override;

    bool saveMovieWithEffects (const File& source, const File& destination);
    bool saveSoundWithEffects (const File& source, const File& destination);

    /** The upload limits on the loaded movie's duration (10 ms of tolerance) and, unless skipped,
        the current file's size; a message box tells which one is exceeded. */
    bool checkUploadLimits (bool skipSizeCheck);

    /** Some index is not 0 and the three differ from those of the last save. */
    bool hasUnsavedEffectSettings() const;
    void rememberSavedSelection();

    /** The progress program's pace: trunc(duration / 12 + 6) for a movie save, / 18 + 6 for a sound
        save, 6 for an audition. */
    static int progressPaceFor (int fileOperationType, double durationSeconds);
    static constexpr int auditionPace = 6;
    /** The progress program's argument text: the pace, a 350 x 150 window centred over the main
        window, the processing message and the typeface. */
    static String makeProgressArguments (int pace, Rectangle<int> mainWindow, const String& typeface);

    /** The extension of a sound save: ".wav", or ".WAV" when the source's extension is not lower case. */
    static String soundSaveExtension (const File& source);

    /** What the destination dialog answered: OK, sound only, and the folder chosen. */
    using SaveDestination = ::SaveDestination;
    /** Answers this mode's destination dialog in place of the user while set (tests); it is told
        whether the sound-only toggle may be changed and whether it is shown. Null restores the dialog. */
    using SaveDestinationResponder = SaveDestination::Responder;
    static void setSaveDestinationResponder (SaveDestinationResponder responder);

    //==============================================================================
    /** Widgets and state, for tests. */
    EffectPullDownMenu& getMenu (int k) const { return *menus[k]; }
    DrawableButton& getAuditionButton() const { return *auditionButton; }
    DrawableButton& getSaveButton() const { return *saveButton; }
    MovaraComponent& getMovie() const { return *movie; }
    Component& getMovieContainer() const { return *movieContainer; }
    bool isAuditionPlaying() const { return isAuditioning; }
    bool isBusyNow() const { return isBusy; }
    bool isSavingOnTheWayOut() const { return isSavingForModeChange; }
    bool isMovieFile() const { return isMovieSource; }
    double getAuditionLength() const { return auditionLength; }
    const Image& getSoundPicture() const { return soundPicture; }

    enum MenuIndex { reverbMenu = 0, masteringMenu = 1, normalizeMenu = 2, menuCount = 3 };

private:
    void createButtons();
    void updateSaveButton();
    void saveClicked();
    void clearBusy();
    void abandonBusyState();
    File currentFile() const;
    /** Loads a file without controller; the movie component reports it open when the load returns,
        so the wait ends at once, also when the load fails. */
    bool loadAndWaitUntilOpen (const File& file);
    bool prepareProcessedAudition();
    void playAudition();
    void startProgressProgram (int pace);
    void endProgressProgram();
    SaveDestination askSaveDestination (bool toggleShown);
    String destinationFor (const SaveDestination& answer, bool onlySound) const;
    bool endLeaving (bool result, bool hideDimmer);

    std::unique_ptr<Component> movieContainer;
    std::unique_ptr<MovaraComponent> movie;
    std::unique_ptr<EffectPullDownMenu> menus[menuCount];
    std::unique_ptr<DrawableButton> auditionButton, saveButton;
    Image soundPicture;

    int auditionPictureWidth = 0, auditionPictureHeight = 0;
    int savePictureWidth = 0, savePictureHeight = 0;

    bool isMovieSource = false;
    bool isAuditioning = false;
    bool isBusy = false;
    bool isSavingForModeChange = false;
    double auditionLength = 0.0;
    Pipe* progressPipe = nullptr;
    int savedSelection[menuCount] = { 0, 0, 0 };
    int soundBitsPerSample = 16;   // of the current file's sound, recorded when it is loaded

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModeEffect)
};
