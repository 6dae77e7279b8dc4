/*
 * Checks the property boxes of folders and movies in two ways. The layout tests call prepare,
 * which fills the box without showing it, and compare its texts and geometry with values worked
 * out from the measured text. The others bring the box up and let a simulated user read it, click
 * its link and press OK; that user must be set up first, because the call that shows the box
 * returns only after it has closed. What the link opens is caught by a replaced opener or, in the
 * last test, by a script placed first in PATH.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include <unistd.h>

#include "gui/DialogTestSupport.h"
#include "gui/ThumbnailPageWindow.h"
#include "media/folders/FolderPropertyDialog.h"
#include "media/thumbnails/ModeThumbnail.h"
#include "media/thumbnails/PropertyDialog.h"
#include "platform/files/FileTransfer.h"
#include "shell/l10n/LocalizeManager.h"
#include "shell/settings/AppFolders.h"
#include "shell/settings/ApplicationState.h"
#include "shell/widgets/FolderLinkButton.h"
#include "support/MovieFixtureFiles.h"
#include "support/TestEnvironment.h"

using namespace FerrovelTest;

namespace
{
String propertyText (const char* path) { return LocalizeManager::getInstance()->getMessage (path); }

/** What the user saw of a property box while it was up, and the link clicks it started. */
struct SeenBox
{
    String title;
    Rectangle<int> bounds, okBounds, linkBounds;
    bool linkShown = false;
    StringArray opened;
};

/** Records the folders a link would open, in place of the desktop's handler. */
struct RecordedOpener
{
    RecordedOpener()
    {
        // The opener is shared by all link buttons and holds a pointer to this object, so the
        // destructor has to take it out again before the list goes away.
        FolderLinkButton::setOpener ([this] (const File& f) { opened.add (f.getFullPathName()); return true; });
    }
    ~RecordedOpener() { FolderLinkButton::setOpener (nullptr); }
    StringArray opened;
};

/** Looks at the box that comes up, clicks its link and then OK. */
std::function<void (DialogWindow&)> lookClickLinkThenOk (SeenBox& seen)
{
    // Holds a reference to seen, which must therefore outlive the dialog; the tests declare it
    // before the watcher.
    return [&seen] (DialogWindow& window)
    {
        seen.title = window.getName();
        auto* content = window.getContentComponent();
        seen.bounds = content->getBounds();
        // If the button is not found, okBounds stays empty and the comparison with a 64 by 19
        // rectangle fails in the test.
        if (auto* ok = findByName (*content, "DialogOK"))
            seen.okBounds = ok->getBounds();
        if (auto* link = findChild<FolderLinkButton> (*content, [] (FolderLinkButton&) { return true; }))
        {
            seen.linkBounds = link->getBounds();
            seen.linkShown = link->isShowing();
            clickThroughPeer (*link);
        }
        // OK comes last because it closes the box, after which neither the link nor the bounds
        // could be read.
        clickButtonNamed ("DialogOK") (window);
    };
}

File deepFolder()
{
    auto folder = TestEnvironment::get().makeScratchFolder ("PropertyBoxes");
    // Each name becomes a child of the one before, which makes a path too long for one line. The
    // last name holds a command substitution, backticks, quotes and spaces: a shell that expanded
    // it would create a file called "injected", and splitting at spaces would break the path into
    // several arguments.
    for (auto name : { "a folder with a rather long name", "and another one below it", "and a third for good measure",
                       "$(touch injected) `x` \"quoted\"" })
        folder = folder.getChildFile (name);
    EXPECT_TRUE (folder.createDirectory().wasOk());
    return folder;
}
} // namespace

TEST (FolderPropertyDialogGui, ShowsTheFolderAndItsContentsAndOpensItByLink)
{
    const File folder = deepFolder();
    ASSERT_TRUE (folder.getChildFile ("one.mov").replaceWithText ("123456"));
    // create also makes the missing parent folder "sub", so the text can be written into it next.
    ASSERT_TRUE (folder.getChildFile ("sub/.two").create().wasOk());
    ASSERT_TRUE (folder.getChildFile ("sub/.two").replaceWithText ("1234"));

    RecordedOpener opener;
    SeenBox seen;
    WhenDialogShows user (lookClickLinkThenOk (seen));
    FolderPropertyDialog box;
    box.show (folder, "Trip");

    // Stops here if no dialog came up, since the fields of seen would then hold only their
    // defaults.
    ASSERT_TRUE (user.hasActed());
    EXPECT_EQ (propertyText ("Area/Work/Thumbnail/PropertyDialog/Title1") + "Trip"
                   + propertyText ("Area/Work/Thumbnail/PropertyDialog/Title2"),
               seen.title);
    // The button is 64 by 19 and placed from the lower right corner: 80 - 64 leaves 16 pixels to
    // its right, and 28 - 19 leaves 9 below it.
    EXPECT_EQ (Rectangle<int> (seen.bounds.getWidth() - 80, seen.bounds.getHeight() - 28, 64, 19), seen.okBounds);
    EXPECT_TRUE (seen.linkShown);
    EXPECT_EQ (28, seen.linkBounds.getY());
    // The path is passed whole, as one argument: quotes, "$(...)" and backticks included.
    EXPECT_EQ (StringArray (folder.getFullPathName()), opener.opened);
    EXPECT_EQ (nullptr, box.getLink()) << "the content is deleted after the box closed";
}

TEST (FolderPropertyDialogGui, ContentGeometry)
{
    const File folder = deepFolder();
    ASSERT_TRUE (folder.getChildFile ("a").replaceWithText (String::repeatedString ("x", 1234)));
    ASSERT_TRUE (folder.getChildFile ("sub/b").create().wasOk());

    FolderPropertyDialog box;
    box.prepare (folder, "Trip");
    const auto* label = box.getLayout (0);
    const auto* location = box.getLayout (1);
    ASSERT_NE (nullptr, label);
    ASSERT_NE (nullptr, location);

    // The long path is cut into lines that fit beside the label; the box grows to hold them.
    const auto lines = StringArray::fromLines (box.getLineText (1));
    EXPECT_GT (lines.size(), 1);
    // Joining the lines with nothing between them must give back the path exactly, so wrapping may
    // neither drop a character nor add one, such as a hyphen or a space at the cut.
    EXPECT_EQ (folder.getFullPathName(), lines.joinIntoString (""));
    Font measure = LocalizeManager::getInstance()->getFont ("Main");
    measure.setHeight (14.0f);
    for (auto& line : lines)
        EXPECT_LE (measure.getStringWidthFloat (line), FolderPropertyDialog::locationLineWidth (label->getWidth())) << line;

    // The widest of the path row, the size row and the minimum of 192 wins. With a label 40 wide
    // and a path 200 wide the box is 295 wide; the link starts at 71 and ends at 271, which leaves
    // 24 to its right. The sum is cut to an integer only at the end: 40.6 + 200.7 + 55 gives 296,
    // while cutting each part first would give 295.
    const float width = jmax (label->getWidth() + location->getWidth() + 55.0f, box.getLayout (4)->getWidth() + 55.0f, 192.0f);
    EXPECT_EQ ((int) width, box.getWidth());
    // The height follows the wrapped path, so more lines make a taller box. The label and the
    // folder count (layouts 0 and 3) add nothing to the sum.
    EXPECT_EQ ((int) (location->getHeight() + box.getLayout (2)->getHeight() + box.getLayout (4)->getHeight() + 106.0f),
               box.getHeight());
    EXPECT_EQ (Rectangle<int> ((int) (label->getWidth() + 31.0f), 28, (int) location->getWidth(), (int) location->getHeight()),
               box.getLink()->getBounds());

    // Counts and size: two files (one of them empty), one folder, 1,234 bytes.
    EXPECT_EQ (propertyText ("Area/Work/Thumbnail/PropertyDialog/Where") + ": ", box.getLineText (0));
    EXPECT_EQ (propertyText ("Area/FolderCtl/PropertyDialog/Files") + ": 2", box.getLineText (2));
    EXPECT_EQ (propertyText ("Area/FolderCtl/PropertyDialog/Folders") + ": 1", box.getLineText (3));
    EXPECT_EQ (propertyText ("Area/FolderCtl/PropertyDialog/FileSize") + ": 1KB (1,234"
                   + propertyText ("Area/FolderCtl/PropertyDialog/Byte") + ")",
               box.getLineText (4));

    // Releasing drops the layouts, so the label and location pointers taken above must not be used
    // after this.
    box.release();
    EXPECT_EQ (nullptr, box.getLayout (0));
}

TEST (FolderPropertyDialogGui, TemporariesOfCopiesAndSavesAreNotCounted)
{
    const File folder = TestEnvironment::get().makeScratchFolder ("PropertyLeftovers");
    ASSERT_TRUE (folder.getChildFile ("one.mov").replaceWithText (String::repeatedString ("1", 20)));
    ASSERT_TRUE (folder.getChildFile ("sub/two.mov").create().wasOk());
    ASSERT_TRUE (folder.getChildFile ("sub/two.mov").replaceWithText (String::repeatedString ("2", 12)));
    // What killed copies and saves left, half a gigabyte of it (sparse), at both depths.
    for (auto name : { ".fvcopy-0badf00d.part", "sub/.fvsave-0badf00d.part" })
    {
        const File leftover = folder.getChildFile (name);
        ASSERT_TRUE (leftover.create().wasOk());
        // Extends the file to 506,000,000 bytes without writing data. Counted by mistake, a single
        // leftover would swamp the expected 32 bytes.
        ASSERT_EQ (0, ::truncate (leftover.getFullPathName().toRawUTF8(), 506 * 1000 * 1000));
    }
    // A save under way into the folder is not the user's either.
    const FileTransfer::SaveTemporary saving (folder.getChildFile ("three.mov"));
    ASSERT_TRUE (saving.isValid());
    // The temporary stays open until the test ends, so it is present while the box counts.
    // Included, it would raise the files to 3 and the size to 7,032.
    ASSERT_EQ (0, ::ftruncate (saving.getDescriptor(), 7000));

    FolderPropertyDialog box;
    box.prepare (folder, "Trip");
    EXPECT_EQ (propertyText ("Area/FolderCtl/PropertyDialog/Files") + ": 2", box.getLineText (2));
    EXPECT_EQ (propertyText ("Area/FolderCtl/PropertyDialog/Folders") + ": 1", box.getLineText (3));
    // 20 + 12 bytes, the two movies alone. A size this small is given in plain bytes, without the
    // KB figure and the parentheses that 1,234 bytes get.
    EXPECT_EQ (propertyText ("Area/FolderCtl/PropertyDialog/FileSize") + ": 32" + propertyText ("Area/FolderCtl/PropertyDialog/Byte"),
               box.getLineText (4));
    box.release();
}

TEST (FolderPropertyDialogGui, AMissingFolderReadsNothingAndAShortPathKeepsTheBoxNarrow)
{
    FolderPropertyDialog box;
    // Relies on there being no "/m" on the machine: the counts must then come out as zeros rather
    // than as an error.
    box.prepare (File ("/m"), "m");
    EXPECT_EQ (192, box.getWidth());
    EXPECT_EQ (propertyText ("Area/FolderCtl/PropertyDialog/Files") + ": 0", box.getLineText (2));
    EXPECT_EQ (propertyText ("Area/FolderCtl/PropertyDialog/Folders") + ": 0", box.getLineText (3));
    EXPECT_EQ (propertyText ("Area/FolderCtl/PropertyDialog/FileSize") + ": 0" + propertyText ("Area/FolderCtl/PropertyDialog/Byte"),
               box.getLineText (4));
}

TEST (PropertyDialogGui, MovieBoxLayoutAndLink)
{
    const File folder = deepFolder();
    const File movie = folder.getChildFile ("clip.mov");
    ASSERT_TRUE (movie.replaceWithText ("x"));

    PropertyDialog box;
    // 3725.9 seconds are 1 hour (3600), 2 minutes (120) and 5.9 seconds. The text expected below
    // is 01:02:05, so the fraction is dropped, not rounded up to 06.
    box.prepare (movie, 640, 480, true, 3725.9);
    const auto* name = box.getLayout (PropertyDialog::nameLine);
    const auto* label = box.getLayout (PropertyDialog::placeLabel);
    const auto* place = box.getLayout (PropertyDialog::place);
    const auto* date = box.getLayout (PropertyDialog::dateLine);
    ASSERT_TRUE (name != nullptr && label != nullptr && place != nullptr && date != nullptr);

    const auto lines = StringArray::fromLines (box.getLineText (PropertyDialog::place));
    EXPECT_GT (lines.size(), 1);
    EXPECT_EQ (movie.getFullPathName(), lines.joinIntoString (""));
    EXPECT_EQ (propertyText ("Area/Work/Thumbnail/PropertyDialog/FileName") + ": clip.mov", box.getLineText (PropertyDialog::nameLine));
    EXPECT_EQ (propertyText ("Area/Work/Thumbnail/PropertyDialog/VideoResolution") + ": 640"
                   + propertyText ("Area/Work/Thumbnail/PropertyDialog/Batsu") + "480",
               box.getLineText (PropertyDialog::resolutionLine));
    EXPECT_EQ (propertyText ("Area/Work/Thumbnail/PropertyDialog/Duration") + ": 01:02:05",
               box.getLineText (PropertyDialog::durationLine));

    // Only the path row and the minimum of 192 decide the width here; the other lines do not enter
    // into it.
    EXPECT_EQ ((int) jmax (label->getWidth() + place->getWidth() + 55.0f, 192.0f), box.getWidth());
    EXPECT_EQ ((int) (date->getHeight() + name->getHeight() + place->getHeight() + 154.0f), box.getHeight());
    // The link sits below the file name, so its top moves with that line's height: a name 17 high
    // puts it at 69.
    EXPECT_EQ (Rectangle<int> ((int) (label->getWidth() + 31.0f), (int) (name->getHeight() + 52.0f), (int) place->getWidth(),
                               (int) place->getHeight()),
               box.getLink()->getBounds());
    // The link leads to the folder that holds the movie, not to the movie itself.
    EXPECT_EQ (folder, box.getLink()->getFolder());
    EXPECT_TRUE (box.isResolutionShown());

    // A short path and short labels still give a box 192 wide.
    PropertyDialog shortBox;
    // The file need not exist, as size and length are passed in. With the flag false the
    // resolution is not shown.
    shortBox.prepare (File ("/a.wav"), 0, 0, false, 0.0);
    EXPECT_EQ (192, shortBox.getWidth());
    EXPECT_FALSE (shortBox.isResolutionShown());
}

TEST (PropertyDialogGui, RunsTitledByTheFileUntilOkAndOpensTheFolder)
{
    const File folder = deepFolder();
    const File movie = folder.getChildFile ("clip.mov");
    ASSERT_TRUE (movie.replaceWithText ("x"));

    RecordedOpener opener;
    SeenBox seen;
    WhenDialogShows user (lookClickLinkThenOk (seen));
    PropertyDialog box;
    box.showProperties (movie, 640, 480, true, 10.0);

    ASSERT_TRUE (user.hasActed());
    EXPECT_EQ (propertyText ("Area/Work/Thumbnail/PropertyDialog/Title1") + "clip.mov"
                   + propertyText ("Area/Work/Thumbnail/PropertyDialog/Title2"),
               seen.title);
    EXPECT_EQ (Rectangle<int> (seen.bounds.getWidth() - 80, seen.bounds.getHeight() - 28, 64, 19), seen.okBounds);
    EXPECT_TRUE (seen.linkShown);
    EXPECT_EQ (StringArray (folder.getFullPathName()), opener.opened);
    EXPECT_EQ (nullptr, box.getLink());
}

/** The page's Property command reads the movie through a movie component of its own. */
TEST (PropertyDialogGui, PageCommandReadsTheRecordingAndRefusesNoFile)
{
    const File folder = File (getMediaFolderPath()).getChildFile ("PropertyPage");
    folder.createDirectory();
    MovieFixtures::Recipe movieRecipe;
    movieRecipe.videoCodec = "mjpeg";
    movieRecipe.width = 96;
    movieRecipe.height = 64;
    // One frame per second makes the 5 frames last 5 seconds, the 00:00:05 expected for the first
    // tile.
    movieRecipe.frameRate = { 1, 1 };
    movieRecipe.frames = 5;
    movieFixture (folder, "a.mov", movieRecipe);
    MovieFixtures::Recipe soundRecipe;
    soundRecipe.container = "wav";
    soundRecipe.audioCodec = "pcm_s16le";
    // The half second is there to be cut off: the box must say 00:00:02, not 00:00:03.
    soundRecipe.audioSeconds = 2.5;
    movieFixture (folder, "b.wav", soundRecipe);
    folder.getChildFile ("c.mov").replaceWithText ("not a movie");

    FerrovelTest::ThumbnailPageWindow shown (folder);
    auto& page = shown.page;
    ASSERT_EQ (3, page.getField().getNumTiles());

    // The tile numbers rely on the page listing a.mov, b.wav and c.mov in that order. A file
    // without a picture still has a resolution text, with 0 in it, although the line is not shown.
    const struct { int tile; bool resolution; const char* resolutionText; const char* duration; } cases[] = {
        { 0, true, "96", "00:00:05" },
        { 1, false, "0", "00:00:02" },
        { 2, false, "0", "00:00:00" },   // the runtime cannot open it: no size, no length, no wait
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.tile);
        // Selection adds up, so the previous tile has to be dropped for the command to act on this
        // one alone.
        page.getField().clearSelection();
        page.getField().addToSelection (c.tile);

        bool resolutionShown = true;
        // Both start empty for each tile: if the dialog were not a PropertyDialog, they would stay
        // empty and the text checks would fail. They are copies because the box is closed when
        // they are checked.
        String resolution, duration;
        WhenDialogShows user ([&] (DialogWindow& w)
        {
            if (auto* box = dynamic_cast<PropertyDialog*> (w.getContentComponent()))
            {
                resolutionShown = box->isResolutionShown();
                resolution = box->getLineText (PropertyDialog::resolutionLine);
                duration = box->getLineText (PropertyDialog::durationLine);
            }
            clickButtonNamed ("DialogOK") (w);
        });
        page.runMenuCommand (6);
        EXPECT_TRUE (user.hasActed());
        EXPECT_EQ (c.resolution, resolutionShown);
        EXPECT_TRUE (resolution.contains (": " + String (c.resolutionText))) << resolution;
        EXPECT_TRUE (duration.endsWith (c.duration)) << duration;
        // Checked after every tile, so a movie component left behind by one pass shows up as a
        // sixth child.
        EXPECT_EQ (5, page.getNumChildComponents()) << "the movie component is gone";
    }
}

/** The link starts the desktop's handler itself, the path as its one argument. */
TEST (FolderPropertyDialogGui, LinkStartsTheDesktopHandlerWithThePathAsOneArgument)
{
    const File folder = deepFolder();
    const File bin = TestEnvironment::get().makeScratchFolder ("LinkHandlerBin");
    const File record = bin.getSiblingFile ("link-opened.txt");
    // A record from an earlier run would end the wait below at once and be taken for this one's.
    record.deleteFile();
    const File handler = bin.getChildFile ("xdg-open");
    // The script writes the argument count and the first argument, so one path "/x/y" gives
    // "1|/x/y". It writes to a side file and renames it, so the wait never finds a half-written
    // record. Line ends are plain "\n", because a carriage return after "/bin/sh" would spoil the
    // interpreter's name.
    ASSERT_TRUE (handler.replaceWithText ("#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"" + record.getFullPathName()
                                              + ".part\" && mv \"" + record.getFullPathName() + ".part\" \""
                                              + record.getFullPathName() + "\"\n",
                                          false, false, "\n"));
    ASSERT_TRUE (handler.setExecutePermission (true));
    // The scratch folder goes in front of the old PATH, so this xdg-open is found first while mv
    // stays reachable. PATH can be put back as soon as show returns, because the click has
    // happened by then.
    const String previousPath = std::getenv ("PATH");
    ::setenv ("PATH", (bin.getFullPathName() + ":" + previousPath).toRawUTF8(), 1);

    SeenBox seen;
    WhenDialogShows user (lookClickLinkThenOk (seen));
    FolderPropertyDialog box;
    box.show (folder, "Trip");
    ::setenv ("PATH", previousPath.toRawUTF8(), 1);

    // The handler runs on its own: wait (bounded) for what it wrote.
    for (int i = 0; i < 2000 && ! record.existsAsFile(); ++i)
        MessageManager::getInstance()->runDispatchLoopUntil (10);
    // After 2000 waits of 10 ms, about 20 seconds, a missing record reads as empty text and fails
    // here.
    EXPECT_EQ ("1|" + folder.getFullPathName(), record.loadFileAsString());
    // A shell expanding the folder's name would have run touch in its working directory; the
    // folder's parent and the test's own directory are both looked at.
    EXPECT_FALSE (folder.getSiblingFile ("injected").exists());
    EXPECT_FALSE (File::getCurrentWorkingDirectory().getChildFile ("injected").exists());
}
