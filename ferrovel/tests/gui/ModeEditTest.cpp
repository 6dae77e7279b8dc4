/*
 * Drives the edit mode as a user would, with mouse events sent through a real window's peer, then
 * checks labels, buttons, markers and movie position. A screen fixture makes a generated file
 * current, shows the mode and waits for the load. Many tests then call timerCallback() by hand, so
 * that state kept up by polling is current before it is read. Bar and marker values count 1/10000
 * s while the time formatters take milliseconds, hence the divisions by ten. Mute, volume, current
 * file and dialog hooks are process-wide, so a test that depends on one sets it first.
 */
#include "gui/DialogTestSupport.h"
#include "gui/MovieTestScreen.h"
#include "gui/PeerMouse.h"
#include "media/edit/ModeEdit.h"
#include "media/movie/MovaraComponent.h"
#include "shell/dialogs/ModalDialog.h"
#include "shell/dialogs/SaveFileDialog.h"
#include "shell/l10n/LocalizeManager.h"
#include "shell/modes/UnsetRequestListener.h"
#include "shell/settings/AppFolders.h"
#include "shell/settings/ApplicationState.h"
#include "support/MovieFixtureFiles.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using FerrovelTest::PeerMouse;
using FerrovelTest::TestWindow;
using MovieTest::waitFor;

namespace
{
File editFixtureFolder()
{
    // A function-local static, so the folder is made on the first call and shared by the fixtures
    // of all tests in the process.
    static File folder = FerrovelTest::TestEnvironment::get().makeScratchFolder ("mode-edit");
    return folder;
}

/** 5 s at 30 frames per second in H.264 with a key frame every second, each frame's brightness
    telling its number, with AAC sound. */
File groupedMovie()
{
    MovieFixtures::Recipe r;
    r.videoCodec = "libx264";
    r.frameRate = { 30, 1 };
    r.frames = 150;
    r.gop = 30;
    r.audioCodec = "aac";
    return FerrovelTest::movieFixture (editFixtureFolder(), "grouped.mov", r);
}

// Sound without a picture. Its length matters: 2.0 s becomes an end marker of 20000 in the mode's
// units of 1/10000 s.
File waveFile()
{
    MovieFixtures::Recipe r;
    r.container = "wav";
    r.audioCodec = "pcm_s16le";
    r.audioSeconds = 2.0;
    return FerrovelTest::movieFixture (editFixtureFolder(), "voice.wav", r);
}

// Expected texts are looked up by message path, so the checks hold in whichever language is
// loaded.
String text (const char* path) { return LocalizeManager::getInstance()->getMessage (path); }

// Keeps the last upload state the mode reported, which is how the range test sees whether
// uploading is allowed.
struct EditRequests : public UnsetRequestListener
{
    void setUploadButtonEnabled (bool enabled) override { uploadEnabled = enabled; }
    bool uploadEnabled = false;
};

/** The edit mode at 700 x 500 in a real window, made current on the given file; shown by show(). */
struct EditOnScreen
{
    explicit EditOnScreen (const File& file)
    {
        // The current file has to be in place before the mode is shown, because showing starts the
        // load. addChildComponent() leaves the mode hidden, so a test can still prepare things
        // between construction and show().
        ApplicationState::setCurrentFolder (file.getParentDirectory());
        ApplicationState::setCurrentFileName (file.getFileName());
        mode.setRequestListener (&requests);
        holder.addChildComponent (mode);
        mode.setBounds (0, 0, 700, 500);
    }

    // Hides the mode while the window, the listener and the holder all still exist, as hiding
    // closes the movie and takes the pop-up windows off the desktop.
    ~EditOnScreen() { mode.setVisible (false); }

    void show() { mode.setVisible (true); }

    // The load is not finished when setVisible() returns, so this polls until the mode reports it.
    // Tests assert the result, since nothing after it makes sense without a movie.
    bool showAndLoad()
    {
        show();
        return waitFor ([this] { return mode.isLoaded(); });
    }

    void click (ModeEdit::ButtonId id) { FerrovelTest::clickThroughPeer (mode.getButton (id)); }

    /** Waits until the picture on screen is the frame whose time holds the movie's position. */
    ::testing::AssertionResult showsFrameAtPosition() { return MovieTest::showsFrameAtPosition (editMovie(), 30.0); }

    MovaraComponent& editMovie() { return mode.getMovie(); }

    // The order of these members matters. They are destroyed from the last to the first: the
    // window goes before its content, and the mode goes before the listener it points to and the
    // parent it sits in.
    Component holder;
    EditRequests requests;
    ModeEdit mode;
    TestWindow window { holder, 700, 500 };
};

/** Runs the message queue up to everything posted before this call. */
void deliverPostedMessages()
{
    // Messages are handled in the order they were posted, so once this callback has run, those
    // queued earlier have run too.
    bool delivered = false;
    MessageManager::callAsync ([&delivered] { delivered = true; });
    waitFor ([&delivered] { return delivered; });
}
} // namespace

TEST (ModeEdit, LaysOutItsWidgetsAt700By500)
{
    EditOnScreen s (groupedMovie());
    // The mode is never shown in this test, so the layout is asked for directly and checked
    // without a loaded movie.
    s.mode.resized();
    auto& m = s.mode;

    // Bounds are relative to the mode. Play covers x from 58 up to 93 and NextFrame begins at 92,
    // which gives the one-pixel overlap checked at the end.
    const std::pair<Component*, Rectangle<int>> expected[] = {
        { &m.getButton (ModeEdit::setStart), { 28, 474, 35, 20 } },
        { &m.getButton (ModeEdit::setStartL), { 70, 474, 35, 20 } },
        { &m.getStartLabel(), { 111, 474, 57, 20 } },
        { &m.getButton (ModeEdit::setStartR), { 171, 474, 35, 20 } },
        { &m.getTotalLabel(), { 257, 474, 92, 20 } },
        { &m.getButton (ModeEdit::setEndL), { 390, 474, 35, 20 } },
        { &m.getEndLabel(), { 431, 474, 57, 20 } },
        { &m.getButton (ModeEdit::setEndR), { 491, 474, 35, 20 } },
        { &m.getButton (ModeEdit::setEnd), { 533, 474, 35, 20 } },
        { &m.getButton (ModeEdit::prevFrame), { 24, 427, 35, 20 } },
        { &m.getButton (ModeEdit::play), { 58, 427, 35, 20 } },
        { &m.getButton (ModeEdit::nextFrame), { 92, 427, 35, 20 } },
        { &m.getTimeLabel(), { 451, 427, 53, 20 } },
        { &m.getButton (ModeEdit::volume), { 508, 427, 35, 20 } },
        { &m.getButton (ModeEdit::snapShot), { 542, 427, 35, 20 } },
        { &m.getButton (ModeEdit::save), { 600, 427, 86, 28 } },
        { &m.getPositionBar(), { 133, 430, 319, 16 } },
        { &m.getMarkers(), { 102, 443, 379, 30 } },
    };

    for (auto& [component, bounds] : expected)
        EXPECT_EQ (bounds, component->getBounds()) << component->getName();

    // NextFrame lies in front of Play, which it overlaps by a pixel.
    EXPECT_GT (m.getIndexOfChildComponent (&m.getButton (ModeEdit::nextFrame)),
               m.getIndexOfChildComponent (&m.getButton (ModeEdit::play)));
}

TEST (ModeEdit, LoadsTheRecordingAndStepsToExactFramesInsideFrameGroups)
{
    EditOnScreen s (groupedMovie());
    ASSERT_TRUE (s.showAndLoad());
    auto& movie = s.mode.getMovie();
    // The duration in the unit that bar and markers share, 1/10000 s: a movie of exactly 5 s gives
    // 50000.
    const int units = (int) (movie.getMovieDuration() * 10000);
    EXPECT_NEAR (5.0, movie.getMovieDuration(), 0.1);
    EXPECT_EQ (units, s.mode.getPositionBar().maximum);
    EXPECT_EQ ((uint32) units, s.mode.getMarkers().end);
    EXPECT_EQ (text ("Area/Work/Edit/Title") + "  grouped.mov", s.mode.getTitleText());
    EXPECT_TRUE (s.mode.getButton (ModeEdit::snapShot).isEnabled());
    EXPECT_FALSE (s.mode.hasUnsavedChanges());
    ASSERT_TRUE (s.showsFrameAtPosition());

    // A press on the bar beside the thumb: the middle of the 1/100 s step under the mouse.
    PeerMouse bar (s.mode.getPositionBar());
    bar.press ({ 150, 8 });
    bar.release ({ 150, 8 });
    // The thumb's centre travels 307 of the bar's 319 pixels, starting 6 pixels in. With a maximum
    // of 50000, a press at x = 150 gives 144 * 50001 / 307 = 23453 after truncation.
    const int pressed = (int) ((150 - 6) * int64 (units + 1) / 307);
    EXPECT_EQ (pressed, s.mode.getPositionBar().value);
    // The bar keeps the raw value while the movie goes to the snapped one. The tolerance of 1/600
    // s is a twentieth of a frame at 30 frames per second, so landing on a neighbouring frame
    // fails.
    EXPECT_NEAR (ModeEdit::snapToHundredth (pressed) / 10000.0, movie.getPosition(), 1.0 / 600);
    ASSERT_TRUE (s.showsFrameAtPosition());

    const double start = movie.getPosition();
    // A step is one second, not one frame. From about 2.345 s it leads to 3.345 s, between the key
    // frames at 3 s and 4 s, so the picture is right only if the frames after the key frame are
    // decoded as well.
    s.click (ModeEdit::nextFrame);
    EXPECT_NEAR (start + 1.0, movie.getPosition(), 1.0 / 600);
    EXPECT_EQ (ModeEdit::formatTime ((int) (movie.getPosition() * 1000)), s.mode.getTimeLabel().getText());
    ASSERT_TRUE (s.showsFrameAtPosition());

    s.click (ModeEdit::prevFrame);
    // Two steps back from start + 1 end at start - 1, about 1.345 s, again inside a group.
    s.click (ModeEdit::prevFrame);
    EXPECT_NEAR (start - 1.0, movie.getPosition(), 1.0 / 600);
    ASSERT_TRUE (s.showsFrameAtPosition());

    // At the ends the steps stop at 0 and at the duration.
    s.click (ModeEdit::prevFrame);
    // The step before this one reached about 0.345 s. A full second more would go below zero, so
    // the position is cut to exactly 0 and the button goes off.
    s.click (ModeEdit::prevFrame);
    EXPECT_EQ (0.0, movie.getPosition());
    EXPECT_FALSE (s.mode.getButton (ModeEdit::prevFrame).isEnabled());
    // A full step from here would lead to 5.6 s, past the end of the movie, so the next click has
    // to stop at the duration.
    movie.setPosition (4.6);
    s.click (ModeEdit::nextFrame);
    EXPECT_EQ (movie.getMovieDuration(), movie.getPosition());
    EXPECT_FALSE (s.mode.getButton (ModeEdit::nextFrame).isEnabled());
}

TEST (ModeEdit, PlayBeforeTheStartMarkerStartsThereAndStopsExactlyOnTheEndMarker)
{
    EditOnScreen s (groupedMovie());
    ASSERT_TRUE (s.showAndLoad());
    auto& movie = s.mode.getMovie();
    // The range runs from 2 s to 4 s while the movie still stands at 0, so Play has to jump
    // forward first.
    s.mode.getMarkers().setRange (20000, 40000);

    s.click (ModeEdit::play);
    EXPECT_TRUE (s.mode.getButton (ModeEdit::play).getToggleState());
    EXPECT_EQ (ModeEdit::formatTime (2000), s.mode.getTimeLabel().getText());
    // Only a lower bound, because the movie is already running when the position is read.
    EXPECT_GE (movie.getPosition(), 2.0);
    EXPECT_TRUE (movie.isPlaying());

    // Waits for the movie and the button together, so the checks below do not depend on which of
    // them changes first.
    ASSERT_TRUE (waitFor ([&] { return ! movie.isPlaying() && ! s.mode.getButton (ModeEdit::play).getToggleState(); }));
    // Compared exactly: playback must not come to rest a little past the marker.
    EXPECT_EQ (4.0, movie.getPosition());
    EXPECT_EQ (ModeEdit::formatTime (4000), s.mode.getTimeLabel().getText());

    // Within 10 ms of the end marker Play starts from the start marker again.
    s.click (ModeEdit::play);
    EXPECT_GE (movie.getPosition(), 2.0);
    // The upper bound tells a restart at 2 s from a continuation at 4 s and leaves 1.5 s for a
    // slow machine.
    EXPECT_LT (movie.getPosition(), 3.5);
    s.click (ModeEdit::play);
    EXPECT_FALSE (movie.isPlaying());
}

TEST (ModeEdit, DraggingTheBarPausesPlaybackAndTheReleaseResumesIt)
{
    EditOnScreen s (groupedMovie());
    ASSERT_TRUE (s.showAndLoad());
    auto& movie = s.mode.getMovie();
    s.click (ModeEdit::play);
    ASSERT_TRUE (movie.isPlaying());

    auto& bar = s.mode.getPositionBar();
    PeerMouse mouse (bar);
    // Takes hold of the thumb itself. A press beside it would move the value at once, as the frame
    // test shows.
    const int grab = bar.thumbX() + 6;
    mouse.press ({ grab, 8 });
    ASSERT_TRUE (bar.dragging);
    // Sixty pixels are worth about 60 * 50001 / 307 = 9772 units, nearly one second. That stays
    // well short of the end, so there is still something to play after the release.
    mouse.drag ({ grab + 60, 8 });
    EXPECT_FALSE (movie.isPlaying());
    EXPECT_NEAR (ModeEdit::snapToHundredth (bar.value) / 10000.0, movie.getPosition(), 1.0 / 600);

    mouse.release ({ grab + 60, 8 });
    // Playback resumes because it was running when the drag began.
    EXPECT_TRUE (movie.isPlaying());
    s.click (ModeEdit::play);
    EXPECT_FALSE (movie.isPlaying());
}

TEST (ModeEdit, MarkerDragsAndStepsMoveTheRangeAndItsLabels)
{
    EditOnScreen s (groupedMovie());
    ASSERT_TRUE (s.showAndLoad());
    auto& markers = s.mode.getMarkers();

    PeerMouse mouse (markers);
    const int grab = markers.startX + 20;
    mouse.press ({ grab, 20 });
    // The drag has to carry the start beyond 10000 units, because the step back of one second
    // further down is computed in unsigned numbers and would wrap below zero.
    mouse.drag ({ grab + 100, 20 });
    mouse.release ({ grab + 100, 20 });
    const uint32 dragged = markers.start;
    EXPECT_GT (dragged, 0u);
    // Units divided by ten are milliseconds: a start of 16280 would be shown as 1628 ms.
    EXPECT_EQ (ModeEdit::formatTime ((int) dragged / 10), s.mode.getStartLabel().getText());
    EXPECT_EQ (ModeEdit::formatTotal ((int) (markers.end - dragged) / 10), s.mode.getTotalLabel().getText());
    // The position bar follows the marker that was dragged, so the user sees the picture at the
    // new start.
    EXPECT_EQ ((int) dragged, s.mode.getPositionBar().value);
    EXPECT_TRUE (s.mode.hasUnsavedChanges());

    s.click (ModeEdit::setStartL);
    // One click moves a marker by 10000 units, which is one second.
    EXPECT_EQ (dragged - 10000, markers.start);
    EXPECT_EQ (ModeEdit::formatTime ((int) (dragged - 10000) / 10), s.mode.getStartLabel().getText());
    const uint32 end = markers.end;
    s.click (ModeEdit::setEndL);
    EXPECT_EQ (end - 10000, markers.end);
    EXPECT_EQ (ModeEdit::formatTime ((int) (end - 10000) / 10), s.mode.getEndLabel().getText());
    EXPECT_EQ (ModeEdit::formatTotal ((int) (markers.end - markers.start) / 10), s.mode.getTotalLabel().getText());
    // The end now lies a second before the movie's end, so there is room to move it right again.
    EXPECT_TRUE (s.mode.getButton (ModeEdit::setEndR).isEnabled());
}

TEST (ModeEdit, SetStartWithinTheGapOfTheEndChangesNothing)
{
    EditOnScreen s (groupedMovie());
    ASSERT_TRUE (s.showAndLoad());
    // Puts the position 500 units before the end marker, closer than the two markers may come to
    // each other.
    s.mode.getMovie().setPosition (s.mode.getMarkers().end / 10000.0 - 0.05);
    // Brings the buttons up to date with the new position without waiting for the timer.
    s.mode.timerCallback();
    // The button must be enabled, or the click would change nothing for the wrong reason. The
    // refusal being tested belongs to the click's handling.
    ASSERT_TRUE (s.mode.getButton (ModeEdit::setStart).isEnabled());
    const String startText = s.mode.getStartLabel().getText(), totalText = s.mode.getTotalLabel().getText();

    s.click (ModeEdit::setStart);
    EXPECT_EQ (0u, s.mode.getMarkers().start);
    EXPECT_EQ (startText, s.mode.getStartLabel().getText());
    EXPECT_EQ (totalText, s.mode.getTotalLabel().getText());
    EXPECT_FALSE (s.mode.hasUnsavedChanges());

    s.mode.getMovie().setPosition (3.0);
    s.click (ModeEdit::setStart);
    // At 3.0 s the distance to the end is about two seconds, so the same button now takes effect:
    // 3.0 * 10000 = 30000.
    EXPECT_EQ (30000u, s.mode.getMarkers().start);
    EXPECT_EQ (ModeEdit::formatTime (3000), s.mode.getStartLabel().getText());
    EXPECT_EQ (ModeEdit::formatTotal ((int) (s.mode.getMarkers().end - 30000) / 10), s.mode.getTotalLabel().getText());
    EXPECT_TRUE (s.mode.hasUnsavedChanges());

    const String endText = s.mode.getEndLabel().getText();
    // 3.05 s is 30500 units, only 500 above the start just set, so this is the same refusal from
    // the other side.
    s.mode.getMovie().setPosition (3.05);
    s.click (ModeEdit::setEnd);   // within the gap of the start: refused
    EXPECT_EQ (endText, s.mode.getEndLabel().getText());
    EXPECT_EQ (30000u, s.mode.getMarkers().start);
}

TEST (ModeEdit, UploadIsEnabledOnlyForRangesLongerThanOneSecond)
{
    EditOnScreen s (groupedMovie());
    ASSERT_TRUE (s.showAndLoad());
    auto& markers = s.mode.getMarkers();

    struct Case { uint32 start, end; bool enabled; };
    // Exactly 10000 units, one second, is not enough, while 10010 is. Repeating both with a start
    // of 20000 shows that the length counts and not the position of the end.
    for (const auto& c : { Case { 0, 10000, false }, Case { 0, 10010, true }, Case { 20000, 30000, false }, Case { 20000, 30010, true } })
    {
        markers.setRange (c.start, c.end);
        // Run by hand so the new range is judged now and not at some later tick.
        s.mode.timerCallback();
        EXPECT_EQ (c.enabled, s.requests.uploadEnabled) << c.start << " " << c.end;
    }
}

TEST (ModeEdit, ASoundFileGetsTheSoundPictureTooltipsAndTitle)
{
    EditOnScreen s (waveFile());
    ASSERT_TRUE (s.showAndLoad());
    s.mode.timerCallback();

    EXPECT_FALSE (s.mode.hasVideo());
    EXPECT_FALSE (s.mode.getButton (ModeEdit::snapShot).isEnabled());
    EXPECT_EQ (text ("Area/Work/Edit/TitleSound") + "  voice.wav", s.mode.getTitleText());
    EXPECT_EQ (text ("Area/Work/Edit/ToolTipSetStart_Sound"), s.mode.getButton (ModeEdit::setStart).getTooltip());
    EXPECT_EQ (text ("Area/Work/Edit/ToolTipFineAdjustmentTheEndPoint_Sound"), s.mode.getButton (ModeEdit::setEndR).getTooltip());
    EXPECT_EQ (text ("Area/Work/Edit/ToolTipAdjustTheStartPoint_Sound"), s.mode.getMarkers().startTooltip);
    EXPECT_EQ (text ("Area/Work/Edit/ToolTipAdjustTheEndPoint_Sound"), s.mode.getMarkers().endTooltip);
    // The two seconds of the sound file in units of 1/10000 s.
    EXPECT_EQ (20000u, s.mode.getMarkers().end);

    // The loudspeaker of the sound picture, scaled into the movie area.
    const Image shown = s.mode.createComponentSnapshot (s.mode.getLocalBounds());
    EXPECT_GT (shown.getPixelAt (312, 220).getBrightness(), 0.6f);
}

TEST (ModeEdit, SnapshotsProposeNumberedNamesInDocumentsAndLogWriteFailures)
{
    const File documents = FerrovelTest::testHome().getChildFile ("Documents");
    // The proposed number depends on the files already there, so the folder has to start out
    // empty.
    documents.deleteRecursively();
    ASSERT_TRUE (documents.createDirectory());
    EditOnScreen s (groupedMovie());
    ASSERT_TRUE (s.showAndLoad());

    StringArray proposed;
    String answer;
    // Stands in for the save dialog: it notes the proposed file and accepts it unless an answer is
    // set. It refers to local variables, so it must be removed before the test ends.
    setSaveFileChooser ([&] (const String&, const File& initial, const String&, File& chosen)
    {
        proposed.add (initial.getFullPathName());
        chosen = answer.isEmpty() ? initial : File (answer);
        return true;
    });

    s.click (ModeEdit::snapShot);
    // The second proposal gets the number 2 only because the first click has already written its
    // file.
    s.click (ModeEdit::snapShot);
    EXPECT_EQ (documents.getChildFile ("FerrovelCaptureFile.jpg").getFullPathName(), proposed[0]);
    EXPECT_EQ (documents.getChildFile ("FerrovelCaptureFile(2).jpg").getFullPathName(), proposed[1]);
    EXPECT_TRUE (documents.getChildFile ("FerrovelCaptureFile(2).jpg").existsAsFile());

    // A name the system cannot write: no box, a line in the error log.
    int boxes = 0;
    setModalDialogResponder ([&boxes] (const String&, const String&, ModalDialogType) { ++boxes; return 1; });
    // Over 300 characters, more than the 255 that common file systems allow for one name, so
    // opening the file fails.
    answer = documents.getChildFile (String::repeatedString ("n", 300) + ".jpg").getFullPathName();
    s.click (ModeEdit::snapShot);
    setModalDialogResponder (nullptr);
    setSaveFileChooser (nullptr);
    EXPECT_EQ (0, boxes);
    const String log = File (getSettingFolderPath()).getChildFile ("ErrlogFerrovel.log").loadFileAsString();
    EXPECT_TRUE (log.contains ("ModeEdit::takeSnapShot()")) << log;
}

TEST (ModeEdit, AClickOnAVanishedFileOnlySaysSo)
{
    const File copy = editFixtureFolder().getChildFile ("vanishing.mov");
    // Works on a copy because the test deletes its file, and other tests use the grouped movie
    // too.
    ASSERT_TRUE (groupedMovie().copyFileTo (copy));
    EditOnScreen s (copy);
    ASSERT_TRUE (s.showAndLoad());
    // Deleted only after the load, so the mode holds a working movie and has to notice the loss at
    // the click.
    ASSERT_TRUE (copy.deleteFile());

    StringArray messages;
    setModalDialogResponder ([&messages] (const String& message, const String&, ModalDialogType) { messages.add (message); return 1; });
    const double before = s.mode.getMovie().getPosition();
    s.click (ModeEdit::nextFrame);
    s.click (ModeEdit::play);
    setModalDialogResponder (nullptr);

    // One message for each of the two clicks, and nothing else may have asked.
    ASSERT_EQ (2, messages.size());
    for (auto& m : messages)
        EXPECT_EQ (text ("Other/Dialog/ErrFileDoesNotExist"), m);
    EXPECT_EQ (before, s.mode.getMovie().getPosition());
    EXPECT_FALSE (s.mode.getMovie().isPlaying());

    // Nor does the volume pop-up open for it.
    PeerMouse (s.mode.getButton (ModeEdit::volume)).move ({ 17, 10 });
    s.mode.timerCallback();
    EXPECT_FALSE (s.mode.isVolumePopupShown());
}

TEST (ModeEdit, TheVolumePopupOpensAboveVolumeStaysWhileTheMouseIsInItAndNeverWhileMuted)
{
    // Muting outlives a single screen, so the starting state is set here and not assumed.
    ApplicationState::setMuted (false);
    EditOnScreen s (groupedMovie());
    ASSERT_TRUE (s.showAndLoad());
    auto& volume = s.mode.getButton (ModeEdit::volume);
    auto& popup = s.mode.getVolumePopup();

    PeerMouse (volume).move ({ 17, 10 });
    // Hovering alone is not enough: the timer pass looks at where the mouse is and opens the
    // pop-up.
    s.mode.timerCallback();
    ASSERT_TRUE (s.mode.isVolumePopupShown());
    EXPECT_TRUE (popup.isOnDesktop());
    const auto button = volume.getScreenBounds();
    // As wide as the button and 120 high, with its lower edge on the button's upper edge, so the
    // mouse can pass from one to the other without a gap.
    EXPECT_EQ (Rectangle<int> (button.getX(), button.getY() - 120, 35, 120), popup.getScreenBounds());

    PeerMouse (popup).move ({ 17, 60 });
    s.mode.timerCallback();
    EXPECT_TRUE (s.mode.isVolumePopupShown());

    PeerMouse (s.mode).move ({ 300, 200 });
    s.mode.timerCallback();
    EXPECT_FALSE (s.mode.isVolumePopupShown());
    EXPECT_FALSE (popup.isOnDesktop());
    // Once closed, the pop-up is a child of the mode again and no longer a window of its own.
    EXPECT_EQ (&s.mode, popup.getParentComponent());

    // Muted (by a click on Volume): never opens.
    s.click (ModeEdit::volume);
    EXPECT_TRUE (ApplicationState::isMuted());
    EXPECT_EQ (0.0f, s.mode.getMovie().getMovieVolume());
    PeerMouse (volume).move ({ 17, 10 });
    s.mode.timerCallback();
    // A second pass makes sure that the pop-up is not merely delayed.
    s.mode.timerCallback();
    EXPECT_FALSE (s.mode.isVolumePopupShown());
    s.click (ModeEdit::volume);
    EXPECT_FALSE (ApplicationState::isMuted());
}

TEST (ModeEdit, MuteHoldsAtLoadAndHidingTakesItsWindowsOffTheDesktop)
{
    ApplicationState::setMuted (true);
    ApplicationState::setMovieVolume (0.8f);
    {
        // The inner block destroys this screen before the mute is lifted and a second screen is
        // built.
        EditOnScreen s (groupedMovie());
        ASSERT_TRUE (s.showAndLoad());
        // Runs whatever the load has posted, so a late volume change that undid the mute would
        // show in the checks below.
        deliverPostedMessages();
        // The slider keeps the stored volume while the movie itself is silent, so unmuting has a
        // value to return to.
        EXPECT_FLOAT_EQ (0.8f, (float) s.mode.getVolumePopup().getValue());
        EXPECT_EQ (0.0f, s.mode.getMovie().getMovieVolume());
        s.mode.timerCallback();
        EXPECT_TRUE (s.mode.getButton (ModeEdit::volume).getToggleState());
        EXPECT_EQ (0.0f, s.mode.getMovie().getMovieVolume());
    }
    ApplicationState::setMuted (false);

    EditOnScreen s (groupedMovie());
    ASSERT_TRUE (s.showAndLoad());
    PeerMouse (s.mode.getButton (ModeEdit::volume)).move ({ 17, 10 });
    s.mode.timerCallback();
    ASSERT_TRUE (s.mode.isVolumePopupShown());
    // No timer pass may be run by hand after this move: the mouse has left Volume, so the pass
    // would close the pop-up before hiding gets the chance.
    PeerMouse (s.mode.getPositionBar()).move ({ 40, 8 });
    ASSERT_TRUE (s.mode.getPositionBar().timeToolTip->isOnDesktop());

    s.mode.setVisible (false);
    EXPECT_FALSE (s.mode.getVolumePopup().isOnDesktop());
    EXPECT_FALSE (s.mode.getPositionBar().timeToolTip->isOnDesktop());
    EXPECT_FALSE (s.mode.getMovie().isMovieOpen());
}

TEST (ModeEdit, AShowingThatNeverLoadedKeepsTheStoredVolume)
{
    ApplicationState::setMovieVolume (0.7f);
    EditOnScreen s (editFixtureFolder().getChildFile ("missing.mov"));
    // Uses show() because a missing file never reports a finished load.
    s.show();
    s.mode.timerCallback();
    EXPECT_FALSE (s.mode.isLoaded());
    EXPECT_FALSE (s.mode.getButton (ModeEdit::play).isEnabled());
    EXPECT_TRUE (s.mode.getButton (ModeEdit::save).isEnabled());
    // With no movie loaded there is no volume worth keeping, so hiding must leave the stored 0.7
    // as it is.
    s.mode.setVisible (false);
    EXPECT_FLOAT_EQ (0.7f, ApplicationState::getMovieVolume());
}

TEST (ModeEdit, AnInactiveWindowHidesTheTimeTooltipAndPressedButtonsLoseTheirsForAWhile)
{
    EditOnScreen s (groupedMovie());
    ASSERT_TRUE (s.showAndLoad());
    PeerMouse (s.mode.getPositionBar()).move ({ 40, 8 });
    auto& tip = *s.mode.getPositionBar().timeToolTip;
    ASSERT_TRUE (tip.isVisible());
    EXPECT_EQ (String ("00:00:00"), tip.getText());
    // Becoming active must not touch the tooltip; only the change to inactive hides it.
    s.mode.windowActivityChanged (true);
    EXPECT_TRUE (tip.isVisible());
    s.mode.windowActivityChanged (false);
    EXPECT_FALSE (tip.isVisible());

    // No tooltip while a marker button is held down; back once the mouse has left it.
    auto& setEndL = s.mode.getButton (ModeEdit::setEndL);
    const String own = text ("Area/Work/Edit/ToolTipFineAdjustmentTheEndPoint_Video");
    // Checks the text beforehand, so the empty tooltip below can only come from the press.
    ASSERT_EQ (own, setEndL.getTooltip());
    PeerMouse button (setEndL);
    button.press ({ 17, 10 });
    EXPECT_TRUE (setEndL.getTooltip().isEmpty());
    button.release ({ 17, 10 });
    EXPECT_TRUE (setEndL.getTooltip().isEmpty());   // the mouse is still over it
    PeerMouse (s.mode).move ({ 300, 200 });
    EXPECT_EQ (own, setEndL.getTooltip());
}
