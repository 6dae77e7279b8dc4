#pragma once

// What the tests of the modes that save share: the main window a mode asks about, the dialogs of
// the save flow answered by script, a source copied into a media folder of its own, and a saved
// movie read back.

#include "platform/movie/MovieControl.h"
#include "shell/dialogs/ModalDialog.h"
#include "shell/modes/UnsetRequestListener.h"
#include "shell/settings/AppFolders.h"

#include <gtest/gtest.h>

#include <JuceHeader.h>

namespace SaveFlowTest
{
/** The main window as a mode sees it (at 100, 80, 850 wide, as high as given); records whether the
    window is dimmed. */
struct WindowRequests : public UnsetRequestListener
{
    explicit WindowRequests (int height) : windowHeight (height) {}

    void setBlackComponentVisible (bool visible) override { dimmed = visible; }
    int getMainWindowScreenX() override { return 100; }
    int getMainWindowScreenY() override { return 80; }
    int getMainWindowWidth() override { return 850; }
    int getMainWindowHeight() override { return windowHeight; }

    bool dimmed = false;
    const int windowHeight;
};

/** Answers every dialog of a Mode's save flow in place of the user and records what was asked, for
    as long as it lives. Mode is a mode with a destination dialog (SaveDestination and its responder). */
template <typename Mode>
struct ScriptedUser
{
    ScriptedUser()
    {
        setModalDialogResponder ([this] (const String& message, const String&, ModalDialogType type)
        {
            if (type == customComponent)
            {
                ++questions;
                return confirmAnswer;
            }
            messages.add (message);
            return 1;
        });
        Mode::setSaveDestinationResponder ([this] (bool onlySoundEnabled, bool toggleShown)
        {
            ++dialogs;
            toggleWasShown = toggleShown;
            onlySoundWasEnabled = onlySoundEnabled;
            return destination;
        });
    }

    ~ScriptedUser()
    {
        setModalDialogResponder (nullptr);
        Mode::setSaveDestinationResponder (nullptr);
    }

    int confirmAnswer = 0;
    typename Mode::SaveDestination destination;
    int questions = 0, dialogs = 0;
    bool toggleWasShown = false, onlySoundWasEnabled = false;
    StringArray messages;
};

/** The original file copied under name into the media folder's sub-folder folderName, emptied
    first, so that each test starts afresh; a failed copy fails the test. */
inline File copyIntoMediaFolder (const File& original, const String& folderName, const String& name)
{
    const auto folder = File (getMediaFolderPath()).getChildFile (folderName);
    folder.deleteRecursively();
    folder.createDirectory();
    const auto copy = folder.getChildFile (name);
    EXPECT_TRUE (original.copyFileTo (copy));
    return copy;
}

struct MovieFacts
{
    int pictures = -1;
    double seconds = 0;
    int firstLuma = -1, lastLuma = -1;
};

/** Counts the picture samples, the duration and the grey of the first and last pictures; -1 and 0
    where the file does not open as a movie. */
inline MovieFacts inspectMovie (const File& file)
{
    using namespace Movara;
    MovieFacts f;
    Movie movie = openMovieFile (file.getFullPathName().toRawUTF8());
    if (movie == nullptr)
        return f;
    f.seconds = (double) Movara::getMovieDuration (movie) / getMovieTimeScale (movie);
    if (Media video = findFirstMediaOfType (movie, Code::video))
        f.pictures = (int) getMediaSampleCount (video);
    auto luma = [movie] (TimeValue t)
    {
        Picture picture;
        if (getMoviePicture (movie, t, picture) != noErr)
            return -1;
        return (int) picture.pixels[(size_t) ((picture.height / 2) * picture.width + picture.width / 2) * 4 + 1];
    };
    f.firstLuma = luma (0);
    f.lastLuma = luma (Movara::getMovieDuration (movie) - getMovieTimeScale (movie) / 60);
    disposeMovie (movie);
    return f;
}

/** The pictures of a movie whose sound alone was processed are those of its source: as many, as
    long, the same first and last. */
inline void expectSamePictures (const File& processed, const File& source)
{
    const auto result = inspectMovie (processed), original = inspectMovie (source);
    EXPECT_EQ (result.pictures, original.pictures);
    EXPECT_NEAR (result.seconds, original.seconds, 0.001);
    EXPECT_EQ (result.firstLuma, original.firstLuma);
    EXPECT_EQ (result.lastLuma, original.lastLuma);
}
} // namespace SaveFlowTest
