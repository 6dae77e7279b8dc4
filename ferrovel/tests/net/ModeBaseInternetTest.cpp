/*
 * Runs the connection check that comes before the upload mode and looks at its result, the boxes
 * it shows and the requests it makes. The fixture records the boxes through a dialog responder,
 * and each test points the category address at its own loopback server or at a closed port. The
 * check is a static call that finds its address in the process-wide service settings, so the
 * address has to be set before the call and is put back after the test.
 */
#include "support/CategoryDocuments.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestEnvironment.h"
#include "shell/l10n/LocalizeManager.h"
#include "shell/dialogs/ModalDialog.h"
#include "shell/modes/ModeBase.h"
#include "upload/YouTubeInputInfo.h"
#include "upload/YouTubeService.h"
#include "upload/YouTubeUploader.h"

#include <gtest/gtest.h>

using FerrovelTest::LoopbackHttpServer;

namespace
{
/** The connection check against a category document served on loopback, or against a closed port. */
class ModeBaseInternet : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Drops an uploader that an earlier test may have left, so that no test starts from
        // another one's instance.
        YouTubeUploader::deleteInstance();
        setModalDialogResponder ([this] (const String& message, const String& title, ModalDialogType type)
        {
            // Title, message and type number become one text, such as "ERROR|...|0", so a single
            // comparison covers the box and how many there were.
            boxes.add (title + "|" + message + "|" + String ((int) type));
            return 1;
        });
    }

    void TearDown() override
    {
        // The responder captures this fixture, so it has to be taken out before the fixture is
        // destroyed.
        setModalDialogResponder (nullptr);
        YouTubeUploader::deleteInstance();
        YouTubeService::setCurrent (serviceBefore);
    }

    static void pointCategoriesAt (const std::string& base)
    {
        auto service = YouTubeService::current();
        service.categoriesUrl = String (base) + "/schemas/2007/categories.cat";
        YouTubeService::setCurrent (service);
    }

    // Copied while the fixture is constructed, before a test changes the address, so TearDown has
    // the earlier settings to put back.
    const YouTubeService serviceBefore = YouTubeService::current();
    StringArray boxes;
};

TEST_F (ModeBaseInternet, AnsweringServiceIsAConnectionWithoutABox)
{
    LoopbackHttpServer server ([] (const LoopbackHttpServer::Request&) {
        return LoopbackHttpServer::Response::http (200, FerrovelTest::oneCategoryDocument);
    });
    pointCategoriesAt (server.getBaseUrl());

    EXPECT_TRUE (ModeBase::checkInternetConnection());
    EXPECT_TRUE (boxes.isEmpty());
    ASSERT_EQ (1u, server.getRequests().size());
    EXPECT_EQ ("GET /schemas/2007/categories.cat HTTP/1.1", server.getRequests().front().requestLine());
}

TEST_F (ModeBaseInternet, NoServiceShowsAnErrorBox)
{
    pointCategoriesAt ("http://127.0.0.1:" + std::to_string (LoopbackHttpServer::findClosedPort()));

    EXPECT_FALSE (ModeBase::checkInternetConnection());
    const auto text = LocalizeManager::getInstance()->getMessage ("Other/Dialog/ErrConnectInternet");
    // Without this, a message missing on both sides could still compare equal below.
    EXPECT_TRUE (text.isNotEmpty());
    EXPECT_EQ (StringArray ("ERROR|" + text + "|0"), boxes);
}

// An answer the details page could not fill its category box from is no answer: the same box as a
// failed fetch, and the upload mode does not open.
TEST_F (ModeBaseInternet, ACategoryAnswerThatCannotBeUsedGetsTheFailedFetchBox)
{
    // The category in it is assignable and the XML is complete, so only the size speaks against
    // it: the spaces alone are 1024 * 1024 = 1048576 bytes, and the tags come on top.
    const auto overCap = std::string ("<cats xmlns:yt=\"urn:test\"><c term=\"Music\" label=\"Music\"><yt:assignable/></c>")
                         + std::string (1024 * 1024, ' ') + "</cats>";
    struct Case { const char* what; int status; std::string body; };
    const Case cases[] {
        { "a body over the size cap", 200, overCap },
        { "a document of no category", 200, "<cats/>" },
        { "categories none of which is assignable", 200, "<cats><c term=\"Old\" label=\"Old\"/></cats>" },
        { "an error page", 503, "<html><body>Unavailable</body></html>" },
        { "no XML at all", 200, "\x01<<garbage" },
        { "an empty body", 200, "" },
    };
    const auto failedFetchBox = "ERROR|" + LocalizeManager::getInstance()->getMessage ("Other/Dialog/ErrConnectInternet") + "|0";

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        LoopbackHttpServer server ([&c] (const LoopbackHttpServer::Request&) { return LoopbackHttpServer::Response::http (c.status, c.body); });
        pointCategoriesAt (server.getBaseUrl());
        boxes.clear();

        EXPECT_FALSE (ModeBase::checkInternetConnection());
        EXPECT_EQ (StringArray (failedFetchBox), boxes);
        // An answer that cannot be used is not asked for a second time.
        EXPECT_EQ (1u, server.getRequests().size());
    }
}

// The check before a visit of the upload mode fetches the category document; the details page of
// that visit fills its box from it: one request a visit, a second visit included.
TEST_F (ModeBaseInternet, OneVisitOfTheDetailsPageFetchesTheCategoriesOnce)
{
    LoopbackHttpServer server ([] (const LoopbackHttpServer::Request&) {
        return LoopbackHttpServer::Response::http (200, FerrovelTest::oneCategoryDocument);
    });
    pointCategoriesAt (server.getBaseUrl());
    // Does nothing, but the page is given its address, so it is declared first and outlives the
    // page.
    struct : Button::Listener { void buttonClicked (Button*) override {} } listener;
    YouTubeInputInfo page (&listener);

    for (size_t visit = 1; visit <= 2; ++visit)
    {
        SCOPED_TRACE (visit);
        ASSERT_TRUE (ModeBase::checkInternetConnection());
        EXPECT_TRUE (page.fillCategories());
        // The check has already brought the document, so the box is filled at once, before the
        // message loop runs.
        EXPECT_FALSE (page.isWaitingForCategories());
        EXPECT_EQ (1, page.getCategoryBox().getNumItems());
        EXPECT_EQ (String ("Music"), page.getCategoryTerm());

        // Whatever the loop still has to deliver, no second request follows.
        MessageManager::getInstance()->runDispatchLoopUntil (200);
        // The server counts over both visits: 1 request after the first and 2 after the second. A
        // page that fetched for itself would make it 2 and 4.
        EXPECT_EQ (visit, server.getRequests().size());
    }
    EXPECT_TRUE (boxes.isEmpty());
}
} // namespace
