/*
 * Makes two operations fail, a thumbnail copy and an internet check, and verifies that each brings
 * up exactly one box, with no progress panel showing at that moment. A responder takes the place
 * of the modal dialog: it records the text, looks for a panel and answers at once, so no user is
 * needed.
 */
#include "gui/ProgressPanels.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestEnvironment.h"
#include "media/thumbnails/ThumCopyThread.h"
#include "shell/dialogs/ModalDialog.h"
#include "shell/l10n/LocalizeManager.h"
#include "shell/modes/ModeBase.h"
#include "upload/YouTubeService.h"

#include <gtest/gtest.h>

using FerrovelTest::LoopbackHttpServer;

namespace
{
String boxText (const char* path) { return LocalizeManager::getInstance()->getMessage (path); }

/** A thumbnail copy whose second file cannot be written (its destination is taken). */
void runFailingThumbnailCopy()
{
    const File folder = FerrovelTest::TestEnvironment::get().makeScratchFolder ("OneBoxCopy");
    OwnedArray<File> sources, destinations;
    for (auto name : { "a.mov", "b.mov" })
    {
        sources.add (new File (folder.getChildFile (name)));
        sources.getLast()->replaceWithText (name);
        destinations.add (new File (folder.getChildFile (String ("copy-") + name)));
    }
    // Occupies the second destination before the copy starts; the test makes no such obstacle for
    // the first file.
    destinations[1]->replaceWithText ("taken");
    ThumCopyThread::runCopy (sources, destinations);
}

/** The check before the upload mode, against a port where nobody answers. */
void runUnansweredServiceCheck()
{
    // The service settings are shared by the whole program, so the old ones are kept and put back
    // after the check.
    const auto before = YouTubeService::current();
    auto service = before;
    service.categoriesUrl = "http://127.0.0.1:" + String (LoopbackHttpServer::findClosedPort()) + "/schemas/2007/categories.cat";
    YouTubeService::setCurrent (service);
    ModeBase::checkInternetConnection();
    YouTubeService::setCurrent (before);
}

TEST (OneBoxAtATime, TheBoxThatEndsAnOperationComesOnceItsProgressPanelHasGone)
{
    struct Case
    {
        const char* name;
        std::function<void()> operation;
        // Title and message joined by a bar, the same form in which the responder records a box.
        String box;
    };
    const Case cases[] = {
        { "thumbnail copy", runFailingThumbnailCopy, "Ferrovel|" + boxText ("Other/Dialog/ErrCopy") },
        { "service check", runUnansweredServiceCheck, "ERROR|" + boxText ("Other/Dialog/ErrConnectInternet") },
    };

    for (const auto& c : cases)
    {
        StringArray boxes;
        int boxesOverAPanel = 0;
        setModalDialogResponder ([&] (const String& message, const String& title, ModalDialogType) {
            boxes.add (title + "|" + message);
            // Has to be asked here, while the box is coming up; once the operation has returned,
            // its panel is gone in either case.
            boxesOverAPanel += FerrovelTest::isAProgressPanelShowing() ? 1 : 0;
            return 1;
        });

        c.operation();
        // The responder refers to this round's local variables, so it must be removed before they
        // go out of scope.
        setModalDialogResponder (nullptr);

        // A list of one entry: no box, a second box or another text all fail.
        EXPECT_EQ (StringArray (c.box), boxes) << c.name;
        EXPECT_EQ (0, boxesOverAPanel) << c.name;
    }
}
} // namespace
