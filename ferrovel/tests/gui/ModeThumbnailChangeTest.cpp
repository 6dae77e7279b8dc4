#include <gtest/gtest.h>

#include "media/thumbnails/ModeThumbnail.h"
#include "media/thumbnails/ThumbnailField.h"
#include "shell/dialogs/ModalDialog.h"
#include "shell/l10n/LocalizeManager.h"
#include "shell/modes/ModeType.h"
#include "shell/settings/AppFolders.h"
#include "shell/settings/ApplicationState.h"
#include "support/CategoryDocuments.h"
#include "support/LoopbackHttpServer.h"
#include "support/MovieFixtureFiles.h"
#include "upload/YouTubeService.h"
#include "upload/YouTubeUploader.h"

#include <unistd.h>

using FerrovelTest::LoopbackHttpServer;

namespace
{
File changeCheckErrorLog() { return File (getSettingFolderPath()).getChildFile ("ErrlogFerrovel.log"); }

/** A small movie of one picture a second, so that its length is exact. */
MovieFixtures::Recipe secondsMovie (int seconds)
{
    MovieFixtures::Recipe r;
    r.videoCodec = "mjpeg";
    r.frameRate = { 1, 1 };
    r.frames = seconds;
    r.gop = 1;
    return r;
}

/** The movie grown to exactly size bytes by a hole at its end (no disk space is used); the
    runtime skips what follows the movie's own boxes. */
File sparseMovieOfSize (const File& folder, const String& name, int64 size)
{
    const File f = FerrovelTest::movieFixture (folder, name, secondsMovie (2));
    EXPECT_EQ (0, ::truncate (f.getFullPathName().toRawUTF8(), (off_t) size));
    return f;
}

/** The thumbnail page in a window over a folder of the media folder, the video service answering
    on loopback, and every box answered and recorded. */
class ModeThumbnailChange : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = File (getMediaFolderPath()).getChildFile ("Checks");
        folder.createDirectory();
        ApplicationState::setCurrentMode (ModeType::thumbnail);
        ApplicationState::setCurrentFolder (folder);
        ApplicationState::setCurrentFileName ("");

        YouTubeUploader::deleteInstance();
        auto service = YouTubeService::current();
        service.categoriesUrl = String (server.getBaseUrl()) + "/schemas/2007/categories.cat";
        YouTubeService::setCurrent (service);

        setModalDialogResponder ([this] (const String& message, const String& title, ModalDialogType)
        {
            boxes.add (title + "|" + message);
            return 1;
        });

        window.setUsingNativeTitleBar (false);
        window.setContentNonOwned (&page, false);
        window.setBounds (30, 30, 760, 560);
        page.setBounds (0, 0, 760, 520);
        window.setVisible (true);
    }

    void TearDown() override
    {
        setModalDialogResponder (nullptr);
        page.setVisible (false);
        window.clearContentComponent();
        YouTubeUploader::deleteInstance();
        YouTubeService::setCurrent (serviceBefore);
    }

    bool check (const String& fileName, int mode)
    {
        boxes.clear();
        changeCheckErrorLog().deleteFile();
        ApplicationState::setCurrentFileName (fileName);
        return page.canChangeMode (mode);
    }

    static String box (const char* path)
    {
        return "Ferrovel|" + LocalizeManager::getInstance()->getMessage (path);
    }

    LoopbackHttpServer server { [] (const LoopbackHttpServer::Request&) {
        return LoopbackHttpServer::Response::http (200, FerrovelTest::oneCategoryDocument);
    } };
    const YouTubeService serviceBefore = YouTubeService::current();
    File folder;
    StringArray boxes;
    DocumentWindow window { "Page", Colours::grey, 0 };
    ModeThumbnail page;
};

TEST_F (ModeThumbnailChange, UploadLimitsHoldAtExactlyTheirValues)
{
    FerrovelTest::movieFixture (folder, "at900.mov", secondsMovie (900));
    FerrovelTest::movieFixture (folder, "at901.mov", secondsMovie (901));
    sparseMovieOfSize (folder, "at2e9.mov", 2000000000LL);
    sparseMovieOfSize (folder, "over2e9.mov", 2000000001LL);

    const struct { const char* name; bool allowed; const char* boxPath; } cases[] = {
        { "at900.mov", true, nullptr },
        { "at901.mov", false, "Other/Dialog/CanYouTubeUploadLimitDuration" },
        { "at2e9.mov", true, nullptr },
        { "over2e9.mov", false, "Other/Dialog/CanYouTubeUploadLimitSize" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const File picture = ThumbnailField::getThumbnailCacheFolder().getChildFile (c.name).withFileExtension ("jpg");
        picture.deleteFile();

        EXPECT_EQ (c.allowed, check (c.name, ModeType::upload));
        EXPECT_EQ (c.boxPath != nullptr ? StringArray (box (c.boxPath)) : StringArray(), boxes);

        // An allowed movie leaves its cache picture, 320 wide, for the upload pages.
        if (c.allowed)
            EXPECT_EQ (320, ImageFileFormat::loadFrom (picture).getWidth());
    }
    EXPECT_EQ (5, page.getNumChildComponents()) << "the probe component is gone";
}

TEST_F (ModeThumbnailChange, AFileTheRuntimeCannotOpenIsRefused)
{
    folder.getChildFile ("broken.mov").replaceWithText ("not a movie");
    FerrovelTest::movieFixture (folder, "fine.mov", secondsMovie (2));

    // An upload is refused at once with a line in the error log, no box and no wait.
    EXPECT_FALSE (check ("broken.mov", ModeType::upload));
    EXPECT_TRUE (boxes.isEmpty()) << boxes.joinIntoString (";");
    EXPECT_TRUE (changeCheckErrorLog().loadFileAsString().contains ("ModeThumbnail::canChangeMode() : ERROR cannot open"));

    // The other modes ask whether the runtime opens the file.
    const struct { const char* name; int mode; bool allowed; } cases[] = {
        { "broken.mov", ModeType::edit, false },
        { "broken.mov", ModeType::effect, false },
        { "fine.mov", ModeType::edit, true },
        { "fine.mov", ModeType::enlargeView, true },
    };
    for (auto& c : cases)
    {
        EXPECT_EQ (c.allowed, check (c.name, c.mode)) << c.name << " " << c.mode;
        EXPECT_TRUE (boxes.isEmpty());
    }
}

TEST_F (ModeThumbnailChange, APictureIsMadeOnlyInsideTheThumbnailCache)
{
    // A folder outside the media folder would mirror its cache outside the thumbnail root.
    const File outside = File (getUserDataFolderPath()).getParentDirectory().getChildFile ("Elsewhere");
    outside.createDirectory();
    FerrovelTest::movieFixture (outside, "far.mov", secondsMovie (2));
    ApplicationState::setCurrentFolder (outside);
    const File picture = ThumbnailField::getThumbnailCacheFolder().getChildFile ("far.jpg");

    EXPECT_FALSE (check ("far.mov", ModeType::upload));
    EXPECT_TRUE (changeCheckErrorLog().loadFileAsString().contains ("ModeThumbnail::canChangeMode() : ERROR no thumbnail cache"));
    EXPECT_FALSE (picture.exists());
    EXPECT_FALSE (picture.getParentDirectory().exists());

    // Inside the media folder the cache folder is made when the worker has not made it yet.
    const File fresh = folder.getChildFile ("Fresh");
    fresh.createDirectory();
    FerrovelTest::movieFixture (fresh, "new.mov", secondsMovie (2));
    ApplicationState::setCurrentFolder (fresh);
    ThumbnailField::getThumbnailCacheFolder().deleteRecursively();
    EXPECT_TRUE (check ("new.mov", ModeType::upload));
    EXPECT_TRUE (ThumbnailField::getThumbnailCacheFolder().getChildFile ("new.jpg").existsAsFile());
}

TEST_F (ModeThumbnailChange, AMissingFileIsReportedAndRefused)
{
    for (int mode : { (int) ModeType::upload, (int) ModeType::edit })
    {
        EXPECT_FALSE (check ("gone.mov", mode)) << mode;
        EXPECT_EQ (StringArray (box ("Other/Dialog/ErrFileDoesNotExist")), boxes) << mode;
    }
}
} // namespace
